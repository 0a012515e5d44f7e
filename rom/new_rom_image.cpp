// Builds the new ROM image: the bank byte, the new pointers and the block of full headers.
#include "rom/new_rom_image.h"

#include <algorithm>

std::size_t NewRomImageSize(std::size_t sourceSize, std::size_t romStart) {
  const std::size_t blockEnd = romStart + kNewHeaderBlockOffset + kNewHeaderBlockSize;
  const std::size_t size = std::max(sourceSize, blockEnd);
  if (romStart == 0) return size;
  // Emulators and flash carts recognise a copier header only on a file that is 0x200 bytes longer
  // than a whole number of banks; anything else they map 512 bytes off.
  const std::size_t romSize = size - romStart;
  return romStart + (romSize + kRomSizeGranule - 1) / kRomSizeGranule * kRomSizeGranule;
}

RomImage BuildNewRomImage(RomImage image, std::size_t romStart, const RoomHeaders& headers) {
  const std::size_t blockOffset = romStart + kNewHeaderBlockOffset;
  const std::size_t blockEnd = blockOffset + kNewHeaderBlockSize;
  const std::size_t sourceSize = image.size();
  const std::size_t newSize = NewRomImageSize(sourceSize, romStart);
  if (newSize > sourceSize) {
    // The gap up to the block, and any padding behind it, is filled; the headers fill the block.
    image.resize(newSize);
    const auto at = [&](std::size_t offset) {
      return image.begin() + static_cast<std::ptrdiff_t>(offset);
    };
    if (sourceSize < blockOffset) std::fill(at(sourceSize), at(blockOffset), kFillByte);
    std::fill(at(std::max(sourceSize, blockEnd)), image.end(), kFillByte);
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
