// Fixed layout of the source ROM and of the rebuilt ROM: offsets, sizes and bank mapping.
#pragma once

#include <cstddef>
#include <cstdint>

// The layout's words, the pointers among them, are 16-bit little-endian. Reads the word at
// `offset`; the caller has checked the bounds.
inline std::uint16_t ReadWord(const std::uint8_t* image, std::size_t offset) {
  return static_cast<std::uint16_t>(image[offset] | (image[offset + 1] << 8));
}

constexpr std::size_t kRoomCount = 320;
constexpr std::size_t kRoomHeaderSize = 14;

// The pointer table of the source ROM; its headers follow it directly.
constexpr std::size_t kPointerTableOffset = 0x27502;
constexpr std::size_t kPointerTableSize = kRoomCount * 2;
constexpr std::uint16_t kExpectedFirstPointer = 0xF782;

// A pointer in bank 4 becomes a file offset by adding this.
constexpr std::size_t kBank4FileOffset = 0x18000;

// The rebuilt ROM keeps one full header per room in bank 0x3F.
constexpr std::uint8_t kNewHeaderBank = 0x3F;
constexpr std::size_t kNewHeaderBlockOffset = 0x1F8000;  // kNewHeaderBank * 0x8000
constexpr std::size_t kNewHeaderBlockSize = kRoomCount * kRoomHeaderSize;
constexpr std::uint16_t kNewFirstPointer = 0x8000;
constexpr std::size_t kBankByteOffset = 0xB5E7;
constexpr std::uint8_t kFillByte = 0xFF;

// The title that the cartridge header gives the game, in ASCII.
constexpr std::size_t kInternalTitleOffset = 0x7FC0;
constexpr std::size_t kInternalTitleSize = 21;

// Many dumps carry a copier header of this size in front of the ROM.
constexpr std::size_t kCopierHeaderSize = 0x200;
constexpr std::size_t kRomSizeGranule = 0x8000;

// No byte that the table reader looks at lies beyond this many bytes from the file's start: the
// largest 16-bit pointer's header, behind a copier header.
constexpr std::size_t kRoomHeaderTableLeadingBytes =
    kCopierHeaderSize + kBank4FileOffset + 0xFFFF + kRoomHeaderSize;

// Enough bytes to hold a rebuilt ROM's header block, behind a copier header.
constexpr std::size_t kRebuiltRomLeadingBytes =
    kCopierHeaderSize + kNewHeaderBlockOffset + kNewHeaderBlockSize;
