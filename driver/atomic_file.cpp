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

// The name is as short as the directory allows, so that a long target name still leaves room.
// An interrupt sees either no temporary or one that it removes, never one half made.
std::FILE* CreateTemporaryIn(const std::string& directory) {
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    const std::string name = directory + "Tamzil-" + std::to_string(CurrentProcessId()) + "-" +
                             std::to_string(attempt) + ".tmp";
    g_szTemporaryFilename = CopyToHeapString(name.c_str());
    HoldInterrupts();
    RemoveFileOnInterrupt(g_szTemporaryFilename);
    bool exists = false;
    std::FILE* file = CreateFileExclusively(name, exists);
    if (file == nullptr) RemoveFileOnInterrupt(nullptr);
    ReleaseInterrupts();
    if (file != nullptr) return file;
    FreeHeapString(g_szTemporaryFilename);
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
  // An interrupt sees the temporary before the rename, or the new file in place after it.
  HoldInterrupts();
  const bool renamed = written && closed && RenameOverFile(g_szTemporaryFilename, path);
  if (!renamed) RemoveFile(g_szTemporaryFilename);
  RemoveFileOnInterrupt(nullptr);
  ReleaseInterrupts();
  FreeHeapString(g_szTemporaryFilename);
  if (!renamed) return ReplaceOutcome::kCouldNotWrite;
  SyncDirectoryOf(path);
  return ReplaceOutcome::kReplaced;
}
