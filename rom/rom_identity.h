// The ROM's identity, as ROM tools name a file: whether a copier header stands in front of the ROM,
// whether the file is an original ROM or one that the rebuild wrote, and its internal title. (The
// CRC-32 by which they name it too is patch/crc32.h, the checksum that BPS patches carry.)
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "rom/rom_layout.h"

// The `fileSize` of a stream whose length is not known: a copier header is then judged by where
// the table lies alone.
constexpr std::size_t kUnknownFileSize = SIZE_MAX;

// Whether the first entry of the pointer table, for a ROM at `romStart`, lies within the `size`
// bytes at `image` and is the one that the original ROM has.
bool HasExpectedFirstPointer(const std::uint8_t* image, std::size_t size, std::size_t romStart);

// Where the ROM starts in a file of `fileSize` bytes whose first `size` bytes are at `image`:
// kCopierHeaderSize when the file has a copier dump's length and the original table's first entry
// lies behind 512 bytes rather than at the start; otherwise 0, as the file stands.
std::size_t FindRomStart(const std::uint8_t* image, std::size_t size, std::size_t fileSize);

// Where the ROM starts in a file that the rebuild wrote, behind a copier header or not: the bank
// byte set, every pointer at its room's full header in the new block, and the block whole in a file
// of `fileSize` bytes; of a stream (kUnknownFileSize), whole in the `size` bytes read. Nothing for
// any other file.
std::optional<std::size_t> FindRebuiltRomStart(const std::uint8_t* image, std::size_t size,
                                               std::size_t fileSize);

// The ROM's internal title: the kInternalTitleSize bytes at kInternalTitleOffset behind
// `romStart`, without trailing blanks, when all of them are printable ASCII; otherwise, or when
// the image is too short to hold them, "".
std::string ReadInternalTitle(const std::uint8_t* image, std::size_t size, std::size_t romStart);
