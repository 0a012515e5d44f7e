// Writes a file through a synced temporary in the target's directory and a rename.
#include "driver/atomic_file.h"

#include "driver/platform_file.h"
#include "driver/resources.h"
#include "paths/file_name_start.h"

namespace {

// Temporaries left by killed runs only take their names; a later run picks another.
constexpr int kTemporaryNameAttempts = 100;

// The temporaries not yet renamed into place, one for each slot of the interrupt handler: each
// name is prepared before its file is created, so that an interrupt handler, and the exit handler,
// can remove it without allocating. Slot 0 holds a copy waiting for the next file's rename.
char* g_szTemporaryFilenames[kInterruptSlots] = {};

// A temporary written whole and closed, to be renamed into place just before the next one.
struct PendingRename {
  bool waiting = false;
  std::string path;
  bool replacing = false;
};
PendingRename g_pending;

// The name is as short as the directory allows, so that a long target name still leaves room.
// An interrupt sees either no temporary or one that it removes, never one half made.
std::FILE* CreateTemporaryIn(const std::string& directory, std::size_t slot) {
  char*& temporary = g_szTemporaryFilenames[slot];
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    const std::string name = directory + "Tamzil-" + std::to_string(CurrentProcessId()) + "-" +
                             std::to_string(attempt) + ".tmp";
    temporary = CopyToHeapString(name.c_str());
    HoldInterrupts();
    RemoveFileOnInterrupt(slot, temporary);
    bool exists = false;
    std::FILE* file = CreateFileExclusively(temporary, exists);
    if (file == nullptr) RemoveFileOnInterrupt(slot, nullptr);
    ReleaseInterrupts();
    if (file != nullptr) return file;
    FreeHeapString(temporary);
    if (!exists) return nullptr;
  }
  return nullptr;
}

// Forgets the temporary of `slot`, removing it first unless `renamed`. A directory that takes new
// files but lets none be renamed or removed (append-only) keeps it; its name goes to
// `temporariesLeft`, so that the caller names it and the user can delete it.
void ForgetTemporary(std::size_t slot, bool renamed, std::vector<std::string>& temporariesLeft) {
  char*& temporary = g_szTemporaryFilenames[slot];
  if (temporary == nullptr) return;
  if (!renamed && !RemoveFile(temporary)) temporariesLeft.push_back(temporary);
  RemoveFileOnInterrupt(slot, nullptr);
  FreeHeapString(temporary);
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
                                     std::vector<std::string>& temporariesLeft, AfterReplace after,
                                     const unsigned* newFileMode) {
  temporariesLeft.clear();
  // The system follows the links as it looks, so that a link to /dev/stdout, whose last step the
  // system alone can follow, leads to what it names.
  TargetFile existing = InspectTarget(target);
  if (existing.kind == TargetKind::kAbsent && newFileMode != nullptr) {
    existing.mode = *newFileMode & 0777u;
  }
  if (existing.kind == TargetKind::kRefused || IsOneOf(existing.identity, inputs)) {
    return ReplaceOutcome::kCouldNotCreate;
  }
  // A copy waits for a file of its own to be renamed with; a stream has none.
  if (existing.kind == TargetKind::kStream && !g_pending.waiting) {
    return WriteIntoStream(target, data, size, stream);
  }
  // A file is replaced where it lies, with its temporary beside it.
  std::string path;
  if (existing.kind == TargetKind::kStream || !ResolveLinks(target, path)) {
    return ReplaceOutcome::kCouldNotCreate;
  }

  const std::size_t slot = g_pending.waiting ? 1 : 0;
  stream = CreateTemporaryIn(path.substr(0, FileNameStart(path, kWindowsPaths)), slot);
  if (stream == nullptr) return ReplaceOutcome::kCouldNotCreate;
  // Set-ID bits only once the file is whole: a write would clear them, and a half-written file
  // is nothing to run with privilege.
  const bool written = SetFileOwnerAndMode(stream, existing, false) &&
                       std::fwrite(data, 1, size, stream) == size && std::fflush(stream) == 0 &&
                       SetFileOwnerAndMode(stream, existing, true) && SyncFile(stream);
  const bool closed = std::fclose(stream) == 0;
  stream = nullptr;
  if (written && closed && after == AfterReplace::kRenameWithNext && slot == 0) {
    g_pending = {true, path, existing.kind == TargetKind::kRegular};
    return ReplaceOutcome::kReplaced;
  }
  // An interrupt sees the temporaries before the renames; after them, the run has done its work.
  HoldInterrupts();
  bool renamed = written && closed;
  const bool hadPending = g_pending.waiting;
  if (hadPending) {
    renamed =
        renamed && RenameOverFile(g_szTemporaryFilenames[0], g_pending.path, g_pending.replacing);
    // Once the copy is in place it is kept, whatever becomes of the file after it.
    ForgetTemporary(0, renamed, temporariesLeft);
    g_pending.waiting = false;
  }
  renamed = renamed && RenameOverFile(g_szTemporaryFilenames[slot], path,
                                      existing.kind == TargetKind::kRegular);
  ForgetTemporary(slot, renamed, temporariesLeft);
  if (!renamed) {
    ReleaseInterrupts();
    return ReplaceOutcome::kCouldNotWrite;
  }
  const auto directoryOf = [](const std::string& file) {
    return file.substr(0, FileNameStart(file, kWindowsPaths));
  };
  if (hadPending && directoryOf(g_pending.path) != directoryOf(path)) {
    SyncDirectoryOf(g_pending.path);
  }
  SyncDirectoryOf(path);
  return ReplaceOutcome::kReplaced;
}
