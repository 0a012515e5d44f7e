// Replacing a file that the user keeps so that it is either the old one or the whole new one.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

enum class ReplaceOutcome { kReplaced, kCouldNotCreate, kCouldNotWrite };

// Writes `size` bytes to a new temporary beside `target`, syncs it and renames it over `target`.
// A symbolic link `target` stays a link: the file that it names is replaced, or made where it
// points. A file that this user may not write is not replaced (kCouldNotCreate); a replaced one
// keeps its permission bits, and a new one gets the usual ones. `stream` is the process-wide slot
// that holds the temporary while it is open. On failure, and on an interrupt, the temporary is
// removed and an existing `target` is as it was.
ReplaceOutcome ReplaceFileAtomically(const std::string& target, const void* data, std::size_t size,
                                     std::FILE*& stream);
