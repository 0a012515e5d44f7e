// Replacing a file that the user keeps so that it is either the old one or the whole new one.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

enum class ReplaceOutcome { kReplaced, kCouldNotCreate, kCouldNotWrite };

// Writes `size` bytes to a new temporary beside `target`, syncs it and renames it over `target`.
// `stream` is the process-wide slot that holds the temporary while it is open, and
// g_szTemporaryFilename names it until the rename, so that the exit handler can remove it. On
// failure the temporary is gone and an existing `target` is as it was.
ReplaceOutcome ReplaceFileAtomically(const std::string& target, const void* data, std::size_t size,
                                     std::FILE*& stream);
