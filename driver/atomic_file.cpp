// Writes files through synced temporaries in their targets' directories and renames.
#include "driver/atomic_file.h"

#include "driver/platform_file.h"
#include "driver/platform_signals.h"
#include "driver/resources.h"
#include "paths/file_name_start.h"

namespace {

// Temporaries left by killed runs only take their names; a later run picks another.
constexpr int kTemporaryNameAttempts = 100;

// The temporaries not yet renamed into place, one for each slot of the interrupt handler: each
// name is prepared before its file is created, so that an interrupt handler, and the exit handler,
// can remove it without allocating. File i of a replacement has slot i.
char* g_szTemporaryFilenames[kInterruptSlots] = {};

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

// How a temporary is done with: renamed into place, removed, or kept for the user.
enum class TemporaryEnd { kRenamed, kRemoved, kKept };

// Forgets the temporary of `slot`, removing it first when `end` says so. One that the system
// would not remove goes to `temporariesLeft`, so that the caller names it.
void ForgetTemporary(std::size_t slot, TemporaryEnd end, ReplaceResult& result) {
  char*& temporary = g_szTemporaryFilenames[slot];
  if (temporary == nullptr) return;
  if (end == TemporaryEnd::kRemoved && !RemoveFile(temporary)) {
    result.temporariesLeft.push_back(temporary);
  }
  if (end == TemporaryEnd::kKept) result.temporariesKept.push_back({slot, temporary});
  RemoveFileOnInterrupt(slot, nullptr);
  FreeHeapString(temporary);
}

// Ends the replacement with `outcome` for file `failed`, each temporary from `first` on ending
// as `end` says, and the earlier ones removed.
ReplaceResult Fail(ReplaceOutcome outcome, std::size_t failed, std::size_t first = 0,
                   TemporaryEnd end = TemporaryEnd::kRemoved) {
  ReplaceResult result;
  result.outcome = outcome;
  result.failed = failed;
  for (std::size_t slot = 0; slot < kInterruptSlots; ++slot) {
    ForgetTemporary(slot, slot < first ? TemporaryEnd::kRemoved : end, result);
  }
  return result;
}

bool IsOneOf(const FileIdentity& file, std::initializer_list<std::FILE*> inputs) {
  for (std::FILE* input : inputs) {
    if (input != nullptr && IsSameFile(file, IdentifyOpenFile(input))) return true;
  }
  return false;
}

// A device or a FIFO has no older contents to keep, so it takes the bytes as a stream.
ReplaceOutcome WriteIntoStream(const FileReplacement& file) {
  std::FILE*& stream = *file.stream;
  stream = OpenStreamForWriting(file.target);
  if (stream == nullptr) return ReplaceOutcome::kCouldNotCreate;
  const bool written =
      std::fwrite(file.data, 1, file.size, stream) == file.size && std::fflush(stream) == 0;
  const bool closed = std::fclose(stream) == 0;
  stream = nullptr;
  return written && closed ? ReplaceOutcome::kReplaced : ReplaceOutcome::kCouldNotWrite;
}

// Writes the whole file through `stream`, with its owner and mode, and syncs and closes it.
bool WriteTemporary(const FileReplacement& file, const TargetFile& existing) {
  std::FILE*& stream = *file.stream;
  // Set-ID bits only once the file is whole: a write would clear them, and a half-written file
  // is nothing to run with privilege.
  const bool written = SetFileOwnerAndMode(stream, existing, false) &&
                       std::fwrite(file.data, 1, file.size, stream) == file.size &&
                       std::fflush(stream) == 0 && SetFileOwnerAndMode(stream, existing, true) &&
                       SyncFile(stream);
  const bool closed = std::fclose(stream) == 0;
  stream = nullptr;
  return written && closed;
}

}  // namespace

ReplaceResult ReplaceFilesAtomically(const std::vector<FileReplacement>& files,
                                     std::initializer_list<std::FILE*> inputs) {
  const std::size_t count = files.size() < kInterruptSlots ? files.size() : kInterruptSlots;
  TargetFile existing[kInterruptSlots];
  std::string paths[kInterruptSlots];
  for (std::size_t i = 0; i < count; ++i) {
    const FileReplacement& file = files[i];
    // The system follows the links as it looks, so that a link to /dev/stdout, whose last step
    // the system alone can follow, leads to what it names.
    existing[i] = InspectTarget(file.target);
    if (existing[i].kind == TargetKind::kAbsent && file.newFileMode != nullptr) {
      existing[i].mode = *file.newFileMode & 0777u;
    }
    bool taken = IsOneOf(existing[i].identity, inputs);
    for (std::size_t j = 0; j < i; ++j)
      taken = taken || IsSameFile(existing[i].identity, existing[j].identity);
    if (existing[i].kind == TargetKind::kRefused || taken) {
      return Fail(ReplaceOutcome::kCouldNotCreate, i);
    }
    if (existing[i].kind == TargetKind::kStream) {
      // A stream has no file of its own to be renamed together with another.
      if (count > 1) return Fail(ReplaceOutcome::kCouldNotCreate, i);
      ReplaceResult result;
      result.outcome = WriteIntoStream(file);
      return result;
    }
    // A file is replaced where it lies, with its temporary beside it.
    if (!ResolveLinks(file.target, paths[i])) return Fail(ReplaceOutcome::kCouldNotCreate, i);
  }

  for (std::size_t i = 0; i < count; ++i) {
    *files[i].stream = CreateTemporaryIn(FolderOf(paths[i], kWindowsPaths), i);
    if (*files[i].stream == nullptr) return Fail(ReplaceOutcome::kCouldNotCreate, i);
    if (!WriteTemporary(files[i], existing[i])) return Fail(ReplaceOutcome::kCouldNotWrite, i);
  }

  // An interrupt sees the temporaries before the renames; after them, the run has done its work.
  HoldInterrupts();
  for (std::size_t i = 0; i < count; ++i) {
    if (existing[i].kind == TargetKind::kRegular && !MayRenameOver(paths[i])) {
      ReplaceResult result = Fail(ReplaceOutcome::kCouldNotWrite, i);
      ReleaseInterrupts();
      return result;
    }
  }
  for (std::size_t i = 0; i < count; ++i) {
    if (!RenameOverFile(g_szTemporaryFilenames[i], paths[i],
                        existing[i].kind == TargetKind::kRegular)) {
      // Once a file is in place, the bytes of the later ones may be found nowhere else.
      ReplaceResult result = Fail(ReplaceOutcome::kCouldNotWrite, i, i,
                                  i == 0 ? TemporaryEnd::kRemoved : TemporaryEnd::kKept);
      ReleaseInterrupts();
      return result;
    }
    ReplaceResult unused;
    ForgetTemporary(i, TemporaryEnd::kRenamed, unused);
  }
  for (std::size_t i = 0; i < count; ++i) {
    bool synced = false;
    for (std::size_t j = 0; j < i; ++j) {
      synced = synced || FolderOf(paths[j], kWindowsPaths) == FolderOf(paths[i], kWindowsPaths);
    }
    if (!synced) SyncDirectoryOf(paths[i]);
  }
  return ReplaceResult();
}
