// Replacing a file that the user keeps so that it is either the old one or the whole new one.
#pragma once

#include <cstddef>
#include <cstdio>
#include <initializer_list>
#include <string>
#include <vector>

enum class ReplaceOutcome { kReplaced, kCouldNotCreate, kCouldNotWrite };

// What follows a replacement: the end of the run's work, after which signals are held, or the
// file that a kept copy goes with: the copy is then written and synced but renamed into place
// only just before that file is, so that a run that fails or is interrupted on the way has
// replaced neither.
enum class AfterReplace { kRunIsDone, kRenameWithNext };

// Writes `size` bytes to a new temporary beside `target`, syncs it and renames it over `target`.
// A symbolic link `target` stays a link: the file that it names is replaced, or made where it
// points. Refused (kCouldNotCreate), with nothing written: a file that this user may not write or
// that has no write bit for its owner, a name that is not a regular file, device or FIFO, and a
// file that is one of the open `inputs` (null ones are skipped). A device or a FIFO is written
// into directly. A replaced file keeps its owner and group where this user may give them, and its
// permission bits, but for set-user-ID and set-group-ID unless both were kept; a new one gets the
// usual ones; the temporary has them before its first byte. `stream` is the process-wide slot that
// holds the file while it is open. On failure, and on an interrupt, the temporary is removed and an
// existing `target` is as it was; once the rename is done, signals are held until the process ends,
// so that a run that has put its file in place reports success. A failure whose temporary the
// system would not remove either gives their names in `temporariesLeft`. With `after`
// kRenameWithNext, kReplaced means only that the copy is whole and waits for the next call. A new
// `target` gets the permission bits `*newFileMode` (set-ID bits aside) instead of the usual ones
// where one is given: a copy of a file is no more open to others than the file.
ReplaceOutcome ReplaceFileAtomically(const std::string& target, const void* data, std::size_t size,
                                     std::FILE*& stream, std::initializer_list<std::FILE*> inputs,
                                     std::vector<std::string>& temporariesLeft,
                                     AfterReplace after = AfterReplace::kRunIsDone,
                                     const unsigned* newFileMode = nullptr);
