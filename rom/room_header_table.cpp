// Reads and checks the source ROM's room header pointer table and the headers it points at.
#include "rom/room_header_table.h"

#include <algorithm>

namespace {

// Reads the 16-bit little-endian word at `offset`; the caller has checked the bounds.
std::uint16_t ReadWord(const std::uint8_t* image, std::size_t offset) {
  return static_cast<std::uint16_t>(image[offset] | (image[offset + 1] << 8));
}

bool HasExpectedFirstPointer(const std::uint8_t* image, std::size_t size, std::size_t romStart) {
  const std::size_t offset = romStart + kPointerTableOffset;
  return size >= offset + 2 && ReadWord(image, offset) == kExpectedFirstPointer;
}

// A dump with a copier header is 0x200 bytes longer than a whole number of 32 KiB banks, and its
// table lies 0x200 bytes further on. Every other file is judged as it stands.
std::size_t FindRomStart(const std::uint8_t* image, std::size_t size, std::size_t fileSize) {
  const bool sizeFits =
      fileSize == kUnknownFileSize || fileSize % kRomSizeGranule == kCopierHeaderSize;
  if (sizeFits && !HasExpectedFirstPointer(image, size, 0) &&
      HasExpectedFirstPointer(image, size, kCopierHeaderSize)) {
    return kCopierHeaderSize;
  }
  return 0;
}

// Whether the file, ROM at `romStart`, is one that the rebuild wrote: the bank byte set, every
// pointer at its room's full header in the new block, and the block whole in the file.
bool IsRebuiltRom(const std::uint8_t* image, std::size_t size, std::size_t fileSize,
                  std::size_t romStart) {
  const std::size_t tableOffset = romStart + kPointerTableOffset;
  if (size < tableOffset + kPointerTableSize ||
      image[romStart + kBankByteOffset] != kNewHeaderBank ||
      (fileSize != kUnknownFileSize &&
       fileSize < romStart + kNewHeaderBlockOffset + kNewHeaderBlockSize)) {
    return false;
  }
  for (std::size_t room = 0; room < kRoomCount; ++room) {
    if (ReadWord(image, tableOffset + 2 * room) != kNewFirstPointer + kRoomHeaderSize * room) {
      return false;
    }
  }
  return true;
}

RoomHeaderTableResult Refuse(std::string message) {
  RoomHeaderTableResult result;
  result.failure = std::move(message);
  return result;
}

}  // namespace

RoomHeaderTableResult ReadRoomHeaderTable(const std::uint8_t* image, std::size_t size,
                                          std::size_t fileSize) {
  const std::size_t romStart = FindRomStart(image, size, fileSize);
  const std::size_t tableOffset = romStart + kPointerTableOffset;

  if (!HasExpectedFirstPointer(image, size, romStart)) {
    // A file too short for the first entry reports the position before the table and 0.
    const bool hasEntry = size >= tableOffset + 2;
    const std::size_t position = hasEntry ? tableOffset : tableOffset - 2;
    const unsigned entry = hasEntry ? ReadWord(image, tableOffset) : 0;
    std::string failure = "This seems to be the wrong ROM, can not proceed\nFile pointer: " +
                          std::to_string(position) +
                          " RoomHeaderPointers[0]: " + std::to_string(entry);
    // A rebuilt ROM, behind a copier header or not, is named as such, so that the user knows
    // what to do.
    const bool copierSized =
        fileSize == kUnknownFileSize || fileSize % kRomSizeGranule == kCopierHeaderSize;
    if (IsRebuiltRom(image, size, fileSize, 0) ||
        (copierSized && IsRebuiltRom(image, size, fileSize, kCopierHeaderSize))) {
      failure += "\nThis ROM has already been rebuilt: rebuild from the original ROM";
    }
    return Refuse(std::move(failure));
  }
  if (size < tableOffset + kPointerTableSize) {
    return Refuse("File pointer is at the wrong position, can not proceed");
  }

  RoomHeaderTableResult result;
  RoomHeaderTable& table = result.table;
  table.romStart = romStart;
  for (std::size_t room = 0; room < kRoomCount; ++room) {
    table.pointers[room] = ReadWord(image, tableOffset + 2 * room);
  }
  // The game reads exactly 14 bytes at each room's pointer, so headers stored shorter share
  // their tail with the next one, and rooms sharing a pointer share the whole header.
  for (std::size_t room = 0; room < kRoomCount; ++room) {
    const std::size_t offset = romStart + table.pointers[room] + kBank4FileOffset;
    if (offset + kRoomHeaderSize > size) {
      return Refuse("The ROM file ends inside the room headers, can not proceed");
    }
    std::copy_n(image + offset, kRoomHeaderSize, table.headers[room].begin());
  }
  result.ok = true;
  return result;
}
