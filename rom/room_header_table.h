// Face of the whole rom/ folder: the layout, the room header record, reading the source room
// header table, building the new ROM image and naming it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "rom/file_names.h"
#include "rom/rom_image.h"
#include "rom/rom_layout.h"
#include "rom/room_header.h"

struct RoomHeaderTable {
  // Where the ROM starts in the file: 0, or kCopierHeaderSize behind a copier header.
  std::size_t romStart = 0;
  RoomHeaderPointers pointers{};
  RoomHeaders headers{};
};

struct RoomHeaderTableResult {
  bool ok = false;
  // On failure: the user's message, lines separated by '\n', without a final line feed.
  std::string failure;
  RoomHeaderTable table;
};

// The `fileSize` of a stream whose length is not known: a copier header is then judged by where
// the table lies alone.
constexpr std::size_t kUnknownFileSize = SIZE_MAX;

// Checks that the file is the expected ROM and reads its 320 pointers and, for every room, the 14
// bytes at that room's pointer, as the game's loader reads them. `image` holds the first `size`
// bytes of a file of `fileSize` bytes: the whole file, or at least its first
// kRoomHeaderTableLeadingBytes bytes. Never reads outside [image, image + size).
RoomHeaderTableResult ReadRoomHeaderTable(const std::uint8_t* image, std::size_t size,
                                          std::size_t fileSize);

// The same for an image that is the whole file.
inline RoomHeaderTableResult ReadRoomHeaderTable(const std::uint8_t* image, std::size_t size) {
  return ReadRoomHeaderTable(image, size, size);
}

// The length of the new ROM built from a source of `sourceSize` bytes: the source, extended to the
// end of the header block; behind a copier header, also padded to a whole number of banks.
std::size_t NewRomImageSize(std::size_t sourceSize, std::size_t romStart);

// Returns the new ROM image made from `image`, the source, in the same buffer when the caller moves
// it in: the source with the bank byte set, the pointer table pointing at one full header per
// room, 0xFF fill up to the header block and behind it up to NewRomImageSize, and `headers` written
// there. Offsets count from `romStart`. Safe for any source size.
RomImage BuildNewRomImage(RomImage image, std::size_t romStart, const RoomHeaders& headers);
