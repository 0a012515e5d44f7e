// Replacing files that the user keeps so that each is either the old one or the whole new one.
#pragma once

#include <cstddef>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

enum class ReplaceOutcome { kReplaced, kCouldNotCreate, kCouldNotWrite };

// One file to replace: its name, its new bytes, and the process-wide slot that holds its stream
// while it is open. A new file gets the permission bits `*newFileMode` (set-ID bits aside)
// instead of the usual ones where one is given: a copy of a file is no more open to others than
// the file.
struct FileReplacement {
  std::string target;
  const void* data = nullptr;
  std::size_t size = 0;
  std::FILE** stream = nullptr;
  const unsigned* newFileMode = nullptr;
};

// A temporary that a failure kept on purpose, since it holds bytes that are nowhere else now.
struct KeptTemporary {
  std::size_t file = 0;  // the index of the file whose bytes it holds
  std::string name;
};

struct ReplaceResult {
  ReplaceOutcome outcome = ReplaceOutcome::kReplaced;
  std::size_t failed = 0;  // on a failure, the index of the file that it concerns
  // Temporaries that the system would not remove (a directory that takes new files but lets none
  // be renamed or removed, append-only): the user can delete them.
  std::vector<std::string> temporariesLeft;
  // After a failure that came once an earlier file was in place, the temporaries of the files
  // after it, which are not removed.
  std::vector<KeptTemporary> temporariesKept;
};

// Replaces each of `files` (at most two) with its bytes: each is written to a new temporary
// beside its target and synced, and only once all are whole and every target is known to take a
// rename are they renamed over their targets, in the order given, so that a failure before the
// first rename leaves every target as it was. Whatever the system can refuse is asked before the
// first rename (on POSIX the sticky rule of the directory; on Windows another program that holds
// a target open without letting it be removed); only a refusal that comes later still can leave
// the earlier files replaced, and then the later ones' temporaries are kept and named.
//
// A symbolic link stays a link: the file that it names is replaced, or made where it points.
// Refused (kCouldNotCreate), with nothing written: a file that this user may not write or that
// has no write bit for its owner, a name that is not a regular file, device or FIFO, a file that
// is one of the open `inputs` (null ones are skipped) or another of `files`, and a device or FIFO
// among several files. A device or a FIFO alone is written into directly. A replaced file keeps
// its owner and group where this user may give them, and its permission bits, but for set-user-ID
// and set-group-ID unless both owner and group were kept; a new one gets the usual ones; the
// temporary has them before its first byte. On failure, and on an interrupt, the temporaries are
// removed (but for those kept); once every rename is done, signals are held until the process
// ends, so that a run that has put its files in place reports success.
ReplaceResult ReplaceFilesAtomically(const std::vector<FileReplacement>& files,
                                     std::initializer_list<std::FILE*> inputs);
