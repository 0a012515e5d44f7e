// Writes files through synced temporaries in their targets' directories and renames.
#include "driver/atomic_file.h"

#include <cassert>
#include <utility>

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
std::FILE* CreateTemporaryIn(const std::string& directory, std::size_t slot, std::string& reason) {
  char*& temporary = g_szTemporaryFilenames[slot];
  for (int attempt = 0; attempt < kTemporaryNameAttempts; ++attempt) {
    const std::string name = directory + "Tamzil-" + std::to_string(CurrentProcessId()) + "-" +
                             std::to_string(attempt) + ".tmp";
    temporary = CopyToHeapString(name.c_str());
    HoldInterrupts();
    RemoveFileOnInterrupt(slot, temporary);
    bool exists = false;
    std::FILE* file = CreateFileExclusively(temporary, exists, reason);
    if (file == nullptr) RemoveFileOnInterrupt(slot, nullptr);
    ReleaseInterrupts();
    if (file != nullptr) return file;
    FreeHeapString(temporary);
    if (!exists) return nullptr;
  }
  return nullptr;
}

// Forgets the temporary of `slot`, removing it first unless it was renamed into place. One that
// the system would not remove goes to `temporariesLeft`, so that the caller names it.
void ForgetTemporary(std::size_t slot, bool renamed, ReplaceResult& result) {
  char*& temporary = g_szTemporaryFilenames[slot];
  if (temporary == nullptr) return;
  if (!renamed && !RemoveFile(temporary)) result.temporariesLeft.push_back(temporary);
  RemoveFileOnInterrupt(slot, nullptr);
  FreeHeapString(temporary);
}

// Ends the replacement with `outcome` for file `failed`, for the system's `reason`, removing
// every temporary that is left.
ReplaceResult Fail(ReplaceOutcome outcome, std::size_t failed, std::string reason = "") {
  ReplaceResult result;
  result.outcome = outcome;
  result.failed = failed;
  result.reason = std::move(reason);
  for (std::size_t slot = 0; slot < kInterruptSlots; ++slot) ForgetTemporary(slot, false, result);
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

// Writes the whole file through `stream`, with the owner and mode of `model`, and syncs and
// closes it.
bool WriteTemporary(const FileReplacement& file, const TargetFile& model) {
  std::FILE*& stream = *file.stream;
  // Set-ID bits only once the file is whole: a write would clear them, and a half-written file
  // is nothing to run with privilege.
  const bool written = SetFileOwnerAndMode(stream, model, false) &&
                       std::fwrite(file.data, 1, file.size, stream) == file.size &&
                       std::fflush(stream) == 0 && SetFileOwnerAndMode(stream, model, true) &&
                       SyncFile(stream);
  const bool closed = std::fclose(stream) == 0;
  stream = nullptr;
  return written && closed;
}

// The write step: every file whole and synced in a temporary beside its target.
ReplaceResult WriteTemporaries(const std::vector<FileReplacement>& files,
                               const std::vector<InspectedTarget>& inspected) {
  for (std::size_t i = 0; i < files.size(); ++i) {
    std::string reason;
    *files[i].stream = CreateTemporaryIn(FolderOf(inspected[i].path, kWindowsPaths), i, reason);
    if (*files[i].stream == nullptr) return Fail(ReplaceOutcome::kCouldNotCreate, i, reason);
    const TargetFile& model = files[i].copyOf != nullptr ? *files[i].copyOf : inspected[i].existing;
    if (!WriteTemporary(files[i], model)) return Fail(ReplaceOutcome::kCouldNotWrite, i);
  }
  return ReplaceResult();
}

// The rename step, with interrupts held: an interrupt sees the temporaries before the renames;
// after them, the run has done its work.
ReplaceResult RenameTemporaries(const std::vector<InspectedTarget>& inspected) {
  HoldInterrupts();
  for (std::size_t i = 0; i < inspected.size(); ++i) {
    std::string reason;
    if (inspected[i].existing.kind == TargetKind::kRegular &&
        !MayRenameOver(inspected[i].path, reason)) {
      ReplaceResult result = Fail(ReplaceOutcome::kCouldNotWrite, i, reason);
      ReleaseInterrupts();
      return result;
    }
  }
  for (std::size_t i = 0; i < inspected.size(); ++i) {
    std::string reason;
    if (!RenameOverFile(g_szTemporaryFilenames[i], inspected[i].path,
                        inspected[i].existing.kind == TargetKind::kRegular, reason)) {
      ReplaceResult result = Fail(ReplaceOutcome::kCouldNotWrite, i, reason);
      result.renamed = i;
      ReleaseInterrupts();
      return result;
    }
    ReplaceResult unused;
    ForgetTemporary(i, true, unused);
    // Before the next rename, so that after a power cut too no later rename is on the disk
    // without the earlier ones.
    SyncDirectoryOf(inspected[i].path);
  }
  return ReplaceResult();
}

}  // namespace

ReplaceResult InspectReplacement(const std::string& target,
                                 std::initializer_list<std::FILE*> inputs,
                                 const std::vector<InspectedTarget>& others,
                                 InspectedTarget& inspected) {
  // The system follows the links as it looks, so that a link to /dev/stdout, whose last step
  // the system alone can follow, leads to what it names.
  inspected.existing = InspectTarget(target);
  bool taken = IsOneOf(inspected.existing.identity, inputs);
  for (const InspectedTarget& other : others) {
    taken = taken || IsSameFile(inspected.existing.identity, other.existing.identity);
  }
  if (inspected.existing.kind == TargetKind::kRefused || taken) {
    return Fail(ReplaceOutcome::kCouldNotCreate, 0, taken ? "" : inspected.existing.refusal);
  }
  // A file is replaced where it lies, with its temporary beside it; a stream is written as named.
  inspected.path = target;
  if (inspected.existing.kind != TargetKind::kStream && !ResolveLinks(target, inspected.path)) {
    return Fail(ReplaceOutcome::kCouldNotCreate, 0);
  }
  return ReplaceResult();
}

ReplaceResult ReplaceInspectedFiles(const std::vector<FileReplacement>& files,
                                    const std::vector<InspectedTarget>& inspected) {
  // One slot of the interrupt handler for each temporary.
  assert(files.size() <= kInterruptSlots && files.size() == inspected.size());
  for (std::size_t i = 0; i < files.size(); ++i) {
    if (inspected[i].existing.kind != TargetKind::kStream) continue;
    // A stream has no file of its own to be renamed together with another.
    if (files.size() > 1) return Fail(ReplaceOutcome::kCouldNotCreate, i);
    ReplaceResult result;
    result.outcome = WriteIntoStream(files[i]);
    return result;
  }
  const ReplaceResult written = WriteTemporaries(files, inspected);
  if (written.outcome != ReplaceOutcome::kReplaced) return written;
  return RenameTemporaries(inspected);
}

ReplaceResult ReplaceFilesAtomically(const std::vector<FileReplacement>& files,
                                     std::initializer_list<std::FILE*> inputs) {
  std::vector<InspectedTarget> inspected;
  for (std::size_t i = 0; i < files.size(); ++i) {
    InspectedTarget target;
    ReplaceResult result = InspectReplacement(files[i].target, inputs, inspected, target);
    if (result.outcome != ReplaceOutcome::kReplaced) {
      result.failed = i;
      return result;
    }
    inspected.push_back(target);
  }
  return ReplaceInspectedFiles(files, inspected);
}
