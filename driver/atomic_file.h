// Replacing files that the user keeps so that each is either the old one or the whole new one.
#pragma once

#include <cstddef>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

#include "driver/platform_file.h"

enum class ReplaceOutcome { kReplaced, kCouldNotCreate, kCouldNotWrite };

// One file to replace: its name, its new bytes, and the process-wide slot that holds its stream
// while it is open. A copy of another file (`copyOf`, as InspectReplacement found that file) gets
// that file's owner, group and permission bits, under the same set-ID rule as a replaced file,
// whatever the file that it replaces had: a copy is no more open to others than what it copies.
struct FileReplacement {
  std::string target;
  const void* data = nullptr;
  std::size_t size = 0;
  std::FILE** stream = nullptr;
  const TargetFile* copyOf = nullptr;
};

// What InspectReplacement found a target to be: the file that replacing it meets, and the name
// that it is replaced under, after any links.
struct InspectedTarget {
  TargetFile existing;
  std::string path;
};

struct ReplaceResult {
  ReplaceOutcome outcome = ReplaceOutcome::kReplaced;
  std::size_t failed = 0;  // on a failure, the index of the file that it concerns
  // On a failure, what the system said of it ("another program holds it open", "it is
  // read-only"), or "" where it said nothing that the user can act on.
  std::string reason;
  // On a failure at a rename, how many of the files before it were renamed into place: the
  // caller orders the files so that those renames lose nothing.
  std::size_t renamed = 0;
  // Temporaries that the system would not remove (a directory that takes new files but lets none
  // be renamed or removed, append-only): the user can delete them.
  std::vector<std::string> temporariesLeft;
};

// The first step: tells what replacing `target` meets, into `inspected`. Refused
// (kCouldNotCreate): a file that this user may not write or that has no write bit for its owner,
// a name that is not a regular file, device or FIFO, a file that is one of the open `inputs`
// (null ones are skipped) or one of the targets `others` inspected before, and a name whose links
// cannot be followed. A symbolic link stays a link: the file that it names is replaced, or made
// where it points.
ReplaceResult InspectReplacement(const std::string& target,
                                 std::initializer_list<std::FILE*> inputs,
                                 const std::vector<InspectedTarget>& others,
                                 InspectedTarget& inspected);

// The next steps, for `files` (at most kInterruptSlots) inspected as `inspected` says, one entry
// for each: each is written to a new temporary beside its target and synced, and only once all
// are whole and every target is known to take a rename are they renamed over their targets, in
// the order given, the folder synced after each rename. So a failure before the first rename
// leaves every target as it was; whatever the system can refuse is asked before the first rename
// (on POSIX the sticky rule of the directory; on Windows another program that holds a target
// open without letting it be removed), and only a refusal that comes later still can leave the
// files before it replaced (`renamed` says how many). A device or a FIFO alone is written into
// directly; among several files it is refused.
//
// A replaced file keeps its owner and group where this user may give them, and its permission
// bits, but for set-user-ID and set-group-ID unless both owner and group were kept; a new one
// gets the usual ones; the temporary has them before its first byte. On failure, and on an
// interrupt, the temporaries are removed; once every rename is done, signals are held until the
// process ends, so that a run that has put its files in place reports success.
ReplaceResult ReplaceInspectedFiles(const std::vector<FileReplacement>& files,
                                    const std::vector<InspectedTarget>& inspected);

// All steps at once: each of `files` inspected, against the ones before it, then replaced.
ReplaceResult ReplaceFilesAtomically(const std::vector<FileReplacement>& files,
                                     std::initializer_list<std::FILE*> inputs);
