// Reading the source's room header table: the 320 headers of an original ROM, where its pointers
// lead, or of a ROM that the rebuild wrote, from its own header block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "rom/rom_identity.h"
#include "rom/rom_layout.h"
#include "rom/room_header.h"

struct RoomHeaderTable {
  // Where the ROM starts in the file: 0, or kCopierHeaderSize behind a copier header.
  std::size_t romStart = 0;
  RoomHeaders headers{};
  // Whether the file is one that the rebuild wrote, its headers read from its own header block.
  bool rebuilt = false;
};

// What the table reader does with a ROM that the rebuild wrote. A rebuild from one would rebuild
// nothing, so the command line refuses it and says so; the page opens it to edit its exits again,
// and BuildNewRomImage then gives the same file with only the header block's exits replaced.
enum class RebuiltRoms { kRefuse, kOpen };

struct RoomHeaderTableResult {
  bool ok = false;
  // On failure: the user's message, lines separated by '\n', without a final line feed.
  std::string failure;
  bool rebuilt = false;  // on failure: the file is a ROM that was rebuilt already
  RoomHeaderTable table;
};

// Checks that the file is the expected ROM and reads its 320 pointers and, for every room, the 14
// bytes at that room's pointer, as the game's loader reads them. `image` holds the first `size`
// bytes of a file of `fileSize` bytes: the whole file, or at least its first
// kRoomHeaderTableLeadingBytes bytes. Never reads outside [image, image + size).
//
// A rebuilt ROM (the bank byte set, each room's pointer at its full header in the new block and
// the block whole in the file) is refused with the wrong-ROM lines and a third that names it, or
// with `rebuiltRoms` kOpen read from its block. Its block lies beyond the leading bytes: from an
// image that ends before the block's end, it is accepted on `fileSize` alone, without headers. A
// stream of unknown length counts as rebuilt only when `image` holds the block: its first
// kRebuiltRomLeadingBytes bytes show it, as a file's length does.
RoomHeaderTableResult ReadRoomHeaderTable(const std::uint8_t* image, std::size_t size,
                                          std::size_t fileSize,
                                          RebuiltRoms rebuiltRoms = RebuiltRoms::kRefuse);

// The same for an image that is the whole file.
inline RoomHeaderTableResult ReadRoomHeaderTable(const std::uint8_t* image, std::size_t size,
                                                 RebuiltRoms rebuiltRoms = RebuiltRoms::kRefuse) {
  return ReadRoomHeaderTable(image, size, size, rebuiltRoms);
}
