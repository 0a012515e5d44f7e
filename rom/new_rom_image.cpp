// Builds the new ROM image: one full header per room in a block of its own bank.
#include <algorithm>

#include "rom/room_header_table.h"

RomImage BuildNewRomImage(RomImage image, std::size_t romStart, const RoomHeaders& headers) {
  const std::size_t blockOffset = romStart + kNewHeaderBlockOffset;
  if (image.size() < blockOffset + kNewHeaderBlockSize) {
    // A shorter source is filled up to the block, and the block then ends the file.
    const std::size_t sourceSize = image.size();
    image.resize(blockOffset + kNewHeaderBlockSize);  // the headers fill the block below
    if (sourceSize < blockOffset) {
      std::fill(image.begin() + static_cast<std::ptrdiff_t>(sourceSize),
                image.begin() + static_cast<std::ptrdiff_t>(blockOffset), kFillByte);
    }
  }

  image[romStart + kBankByteOffset] = kNewHeaderBank;
  for (std::size_t room = 0; room < kRoomCount; ++room) {
    const unsigned pointer = kNewFirstPointer + kRoomHeaderSize * room;
    const std::size_t offset = romStart + kPointerTableOffset + 2 * room;
    image[offset] = static_cast<std::uint8_t>(pointer & 0xFF);
    image[offset + 1] = static_cast<std::uint8_t>(pointer >> 8);
  }
  for (std::size_t room = 0; room < kRoomCount; ++room) {
    std::copy(headers[room].begin(), headers[room].end(),
              image.begin() + static_cast<std::ptrdiff_t>(blockOffset + kRoomHeaderSize * room));
  }
  return image;
}
