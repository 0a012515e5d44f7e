// Writes a file through a synced temporary in the target's directory and a rename.
#include "driver/atomic_file.h"

#include "driver/file_names.h"
#include "driver/platform_file.h"
#include "driver/resources.h"

namespace {

// Temporaries left by killed runs only take their names; a later run picks another.
constexpr int kTemporaryNameAttempts = 100;

// The temporary not yet renamed into place, if any: prepared before the file is created, so that
// an interrupt handler can remove it without allocating.
char* g_szTemporaryFilename = nullptr;

void ForgetTemporary() {
  RemoveFileOnInterrupt(nullptr);
  FreeHeapString(g_szTemporaryFilename);
}

// The name is as short as the directory allows, so that a long target name still leaves room.
std::FILE* CreateTemporaryIn(const std::string& directory) {
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    const std::string name = directory + "Tamzil-" + std::to_string(CurrentProcessId()) + "-" +
                             std::to_string(attempt) + ".tmp";
    g_szTemporaryFilename = CopyToHeapString(name.c_str());
    RemoveFileOnInterrupt(g_szTemporaryFilename);
    bool exists = false;
    std::FILE* file = CreateFileExclusively(name, exists);
    if (file != nullptr) return file;
    ForgetTemporary();
    if (!exists) return nullptr;
  }
  return nullptr;
}

}  // namespace

ReplaceOutcome ReplaceFileAtomically(const std::string& target, const void* data, std::size_t size,
                                     std::FILE*& stream) {
  std::string path;
  unsigned mode = 0;
  if (!ResolveLinks(target, path)) return ReplaceOutcome::kCouldNotCreate;
  const TargetState state = InspectTarget(path, mode);
  if (state == TargetState::kProtected) return ReplaceOutcome::kCouldNotCreate;

  stream = CreateTemporaryIn(path.substr(0, FileNameStart(path)));
  if (stream == nullptr) return ReplaceOutcome::kCouldNotCreate;
  const bool written = std::fwrite(data, 1, size, stream) == size &&
                       (state == TargetState::kAbsent || SetFileMode(stream, mode)) &&
                       SyncFile(stream);
  const bool closed = std::fclose(stream) == 0;
  stream = nullptr;
  if (!written || !closed || !RenameOverFile(g_szTemporaryFilename, path)) {
    RemoveFile(g_szTemporaryFilename);
    ForgetTemporary();
    return ReplaceOutcome::kCouldNotWrite;
  }
  ForgetTemporary();
  SyncDirectoryOf(path);
  return ReplaceOutcome::kReplaced;
}
