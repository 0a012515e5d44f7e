// Reads and checks the source's room header table: an original ROM's pointers and the headers
// they point at, or a rebuilt ROM's block.
#include "rom/room_header_table.h"

#include <algorithm>
#include <optional>

namespace {

// A rebuilt ROM's headers are the rows of its block, where its pointers lead.
RoomHeaderTableResult ReadRebuiltRom(const std::uint8_t* image, std::size_t size,
                                     std::size_t romStart) {
  RoomHeaderTableResult result;
  result.ok = true;
  RoomHeaderTable& table = result.table;
  table.romStart = romStart;
  table.rebuilt = true;
  const std::size_t blockOffset = romStart + kNewHeaderBlockOffset;
  if (size < blockOffset + kNewHeaderBlockSize) return result;  // judged on its leading bytes
  for (std::size_t room = 0; room < kRoomCount; ++room) {
    std::copy_n(image + blockOffset + kRoomHeaderSize * room, kRoomHeaderSize,
                table.headers[room].begin());
  }
  return result;
}

RoomHeaderTableResult Refuse(std::string message) {
  RoomHeaderTableResult result;
  result.failure = std::move(message);
  return result;
}

}  // namespace

RoomHeaderTableResult ReadRoomHeaderTable(const std::uint8_t* image, std::size_t size,
                                          std::size_t fileSize, RebuiltRoms rebuiltRoms) {
  const std::size_t romStart = FindRomStart(image, size, fileSize);
  const std::size_t tableOffset = romStart + kPointerTableOffset;
  if (!HasExpectedFirstPointer(image, size, romStart)) {
    const std::optional<std::size_t> rebuiltStart = FindRebuiltRomStart(image, size, fileSize);
    if (rebuiltStart && rebuiltRoms == RebuiltRoms::kOpen) {
      return ReadRebuiltRom(image, size, *rebuiltStart);
    }
    // A file too short for the first entry reports the position before the table and 0. A
    // rebuilt ROM's table is shown where it was found, behind its copier header if it has one.
    const std::size_t shownTable = rebuiltStart.value_or(romStart) + kPointerTableOffset;
    const bool hasEntry = size >= shownTable + 2;
    const std::size_t position = hasEntry ? shownTable : shownTable - 2;
    const unsigned entry = hasEntry ? ReadWord(image, shownTable) : 0;
    std::string failure = "This seems to be the wrong ROM, can not proceed\nFile pointer: " +
                          std::to_string(position) +
                          " RoomHeaderPointers[0]: " + std::to_string(entry);
    // A rebuilt ROM is named as such, so that the user knows what to do.
    if (rebuiltStart) {
      failure += "\nThis ROM has already been rebuilt: rebuild from the original ROM";
    }
    RoomHeaderTableResult refused = Refuse(std::move(failure));
    refused.rebuilt = rebuiltStart.has_value();
    return refused;
  }
  if (size < tableOffset + kPointerTableSize) {
    return Refuse("File pointer is at the wrong position, can not proceed");
  }

  RoomHeaderTableResult result;
  RoomHeaderTable& table = result.table;
  table.romStart = romStart;
  // The game reads exactly 14 bytes at each room's pointer, so headers stored shorter share
  // their tail with the next one, and rooms sharing a pointer share the whole header.
  for (std::size_t room = 0; room < kRoomCount; ++room) {
    const std::size_t offset =
        romStart + ReadWord(image, tableOffset + 2 * room) + kBank4FileOffset;
    if (offset + kRoomHeaderSize > size) {
      return Refuse("The ROM file ends inside the room headers, can not proceed");
    }
    std::copy_n(image + offset, kRoomHeaderSize, table.headers[room].begin());
  }
  result.ok = true;
  return result;
}
