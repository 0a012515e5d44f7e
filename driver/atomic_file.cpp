// Writes a file through a synced temporary in the target's directory and a rename.
#include "driver/atomic_file.h"

#include "driver/platform_file.h"
#include "driver/resources.h"

namespace {

// Temporaries left by killed runs only take their names; a later run picks another.
constexpr int kTemporaryNameAttempts = 100;

std::FILE* CreateTemporaryBeside(const std::string& target) {
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    const std::string name =
        target + "." + std::to_string(CurrentProcessId()) + "-" + std::to_string(attempt) + ".tmp";
    g_szTemporaryFilename = CopyToHeapString(name.c_str());
    if (g_szTemporaryFilename == nullptr) return nullptr;
    bool exists = false;
    std::FILE* file = CreateFileExclusively(name, exists);
    if (file != nullptr) return file;
    FreeHeapString(g_szTemporaryFilename);
    if (!exists) return nullptr;
  }
  return nullptr;
}

void DiscardTemporary(std::FILE*& stream) {
  if (stream != nullptr) std::fclose(stream);
  stream = nullptr;
  RemoveFile(g_szTemporaryFilename);
  FreeHeapString(g_szTemporaryFilename);
}

}  // namespace

ReplaceOutcome ReplaceFileAtomically(const std::string& target, const void* data, std::size_t size,
                                     std::FILE*& stream) {
  stream = CreateTemporaryBeside(target);
  if (stream == nullptr) return ReplaceOutcome::kCouldNotCreate;
  const bool written = std::fwrite(data, 1, size, stream) == size && SyncFile(stream);
  const bool closed = std::fclose(stream) == 0;
  stream = nullptr;
  if (!written || !closed || !RenameOverFile(g_szTemporaryFilename, target)) {
    DiscardTemporary(stream);
    return ReplaceOutcome::kCouldNotWrite;
  }
  FreeHeapString(g_szTemporaryFilename);
  SyncDirectoryOf(target);
  return ReplaceOutcome::kReplaced;
}
