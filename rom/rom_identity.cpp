// Tells what a file is: a copier header in front of the ROM, an original or a rebuilt ROM, and
// the internal title.
#include "rom/rom_identity.h"

#include <algorithm>

namespace {

// A dump with a copier header is 0x200 bytes longer than a whole number of 32 KiB banks.
bool HasCopierHeaderLength(std::size_t fileSize) {
  return fileSize == kUnknownFileSize || fileSize % kRomSizeGranule == kCopierHeaderSize;
}

// Whether the file, ROM at `romStart`, is one that the rebuild wrote: the bank byte set, every
// pointer at its room's full header in the new block, and the block whole in the file.
bool IsRebuiltRom(const std::uint8_t* image, std::size_t size, std::size_t fileSize,
                  std::size_t romStart) {
  const std::size_t tableOffset = romStart + kPointerTableOffset;
  // Of a stream whose length is unknown, only what has been read shows that the block is whole.
  const std::size_t knownSize = fileSize == kUnknownFileSize ? size : fileSize;
  if (size < tableOffset + kPointerTableSize ||
      image[romStart + kBankByteOffset] != kNewHeaderBank ||
      knownSize < romStart + kNewHeaderBlockOffset + kNewHeaderBlockSize) {
    return false;
  }
  for (std::size_t room = 0; room < kRoomCount; ++room) {
    if (ReadWord(image, tableOffset + 2 * room) != kNewFirstPointer + kRoomHeaderSize * room) {
      return false;
    }
  }
  return true;
}

}  // namespace

bool HasExpectedFirstPointer(const std::uint8_t* image, std::size_t size, std::size_t romStart) {
  const std::size_t offset = romStart + kPointerTableOffset;
  return size >= offset + 2 && ReadWord(image, offset) == kExpectedFirstPointer;
}

// A copier header puts the table 0x200 bytes further on. Every other file is judged as it stands.
std::size_t FindRomStart(const std::uint8_t* image, std::size_t size, std::size_t fileSize) {
  if (HasCopierHeaderLength(fileSize) && !HasExpectedFirstPointer(image, size, 0) &&
      HasExpectedFirstPointer(image, size, kCopierHeaderSize)) {
    return kCopierHeaderSize;
  }
  return 0;
}

// A rebuilt ROM behind a copier header is looked for only on a copier dump's length.
std::optional<std::size_t> FindRebuiltRomStart(const std::uint8_t* image, std::size_t size,
                                               std::size_t fileSize) {
  if (IsRebuiltRom(image, size, fileSize, 0)) return 0;
  if (HasCopierHeaderLength(fileSize) && IsRebuiltRom(image, size, fileSize, kCopierHeaderSize)) {
    return kCopierHeaderSize;
  }
  return std::nullopt;
}

std::string ReadInternalTitle(const std::uint8_t* image, std::size_t size, std::size_t romStart) {
  const std::size_t offset = romStart + kInternalTitleOffset;
  if (size < offset + kInternalTitleSize) return "";
  std::string title(image + offset, image + offset + kInternalTitleSize);
  const bool printable = std::all_of(title.begin(), title.end(), [](char c) {
    return static_cast<unsigned char>(c) >= 0x20 && static_cast<unsigned char>(c) <= 0x7E;
  });
  if (!printable) return "";
  title.erase(title.find_last_not_of(' ') + 1);
  return title;
}
