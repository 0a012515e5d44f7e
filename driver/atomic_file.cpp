// Writes a file through a synced temporary in the target's directory and a rename.
#include "driver/atomic_file.h"

#include "driver/platform_file.h"
#include "driver/resources.h"
#include "paths/file_name_start.h"

namespace {

// Temporaries left by killed runs only take their names; a later run picks another.
constexpr int kTemporaryNameAttempts = 100;

// The temporary not yet renamed into place, if any: prepared before the file is created, so that
// an interrupt handler, and the exit handler, can remove it without allocating.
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
    std::FILE* file = CreateFileExclusively(g_szTemporaryFilename, exists);
    if (file == nullptr) RemoveFileOnInterrupt(nullptr);
    ReleaseInterrupts();
    if (file != nullptr) return file;
    FreeHeapString(g_szTemporaryFilename);
    if (!exists) return nullptr;
  }
  return nullptr;
}

bool IsOneOf(const FileIdentity& file, std::initializer_list<std::FILE*> inputs) {
  for (std::FILE* input : inputs) {
    if (input != nullptr && IsSameFile(file, IdentifyOpenFile(input))) return true;
  }
  return false;
}

// A device or a FIFO has no older contents to keep, so it takes the bytes as a stream.
ReplaceOutcome WriteIntoStream(const std::string& path, const void* data, std::size_t size,
                               std::FILE*& stream) {
  stream = OpenStreamForWriting(path);
  if (stream == nullptr) return ReplaceOutcome::kCouldNotCreate;
  const bool written = std::fwrite(data, 1, size, stream) == size && std::fflush(stream) == 0;
  const bool closed = std::fclose(stream) == 0;
  stream = nullptr;
  return written && closed ? ReplaceOutcome::kReplaced : ReplaceOutcome::kCouldNotWrite;
}

}  // namespace

ReplaceOutcome ReplaceFileAtomically(const std::string& target, const void* data, std::size_t size,
                                     std::FILE*& stream, std::initializer_list<std::FILE*> inputs,
                                     std::string& temporaryLeft, AfterReplace after) {
  temporaryLeft.clear();
  // The system follows the links as it looks, so that a link to /dev/stdout, whose last step the
  // system alone can follow, leads to what it names.
  const TargetFile existing = InspectTarget(target);
  if (existing.kind == TargetKind::kRefused || IsOneOf(existing.identity, inputs)) {
    return ReplaceOutcome::kCouldNotCreate;
  }
  if (existing.kind == TargetKind::kStream) return WriteIntoStream(target, data, size, stream);
  // A file is replaced where it lies, with its temporary beside it.
  std::string path;
  if (!ResolveLinks(target, path)) return ReplaceOutcome::kCouldNotCreate;

  stream = CreateTemporaryIn(path.substr(0, FileNameStart(path, kWindowsPaths)));
  if (stream == nullptr) return ReplaceOutcome::kCouldNotCreate;
  // Set-ID bits only once the file is whole: a write would clear them, and a half-written file
  // is nothing to run with privilege.
  const bool written = SetFileOwnerAndMode(stream, existing, false) &&
                       std::fwrite(data, 1, size, stream) == size && std::fflush(stream) == 0 &&
                       SetFileOwnerAndMode(stream, existing, true) && SyncFile(stream);
  const bool closed = std::fclose(stream) == 0;
  stream = nullptr;
  // An interrupt sees the temporary before the rename; after it, the run has done its work.
  HoldInterrupts();
  const bool renamed =
      written && closed &&
      RenameOverFile(g_szTemporaryFilename, path, existing.kind == TargetKind::kRegular);
  // A directory that takes new files but lets none be renamed or removed (append-only) keeps the
  // temporary; the caller names it, so that the user can delete it.
  if (!renamed && !RemoveFile(g_szTemporaryFilename)) temporaryLeft = g_szTemporaryFilename;
  RemoveFileOnInterrupt(nullptr);
  FreeHeapString(g_szTemporaryFilename);
  if (!renamed) {
    ReleaseInterrupts();
    return ReplaceOutcome::kCouldNotWrite;
  }
  SyncDirectoryOf(path);
  if (after == AfterReplace::kRunGoesOn) ReleaseInterrupts();
  return ReplaceOutcome::kReplaced;
}
