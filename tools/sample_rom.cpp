// Sample ROM images in the source layout, from a seeded generator that is the same everywhere.
#include "tools/sample_rom.h"

#include <algorithm>

#include "rom/rom_layout.h"

namespace {

constexpr std::size_t kFillerRooms = 6;
constexpr std::size_t kFillerLength = 32;

std::size_t RandomBelow(std::uint64_t& state, std::size_t bound) {
  return static_cast<std::size_t>(NextSampleRandom(state) % bound);
}

// Stored header lengths of 5 to 14 bytes, most of them near 7 as in the game.
std::size_t RandomHeaderLength(std::uint64_t& state) {
  static const std::size_t kLengths[] = {5, 5, 6, 6, 6, 7, 7, 7, 7, 8, 9, 14};
  return kLengths[RandomBelow(state, sizeof kLengths / sizeof kLengths[0])];
}

void StorePointer(std::vector<std::uint8_t>& image, std::size_t room, std::size_t offset) {
  const std::size_t pointer = offset - kBank4FileOffset;
  image[kPointerTableOffset + 2 * room] = static_cast<std::uint8_t>(pointer & 0xFF);
  image[kPointerTableOffset + 2 * room + 1] = static_cast<std::uint8_t>(pointer >> 8);
}

}  // namespace

std::uint64_t NextSampleRandom(std::uint64_t& state) {
  std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

std::vector<std::uint8_t> MakeSampleRom(std::uint64_t seed, std::size_t size) {
  size = std::max(size, kMinimumSampleRomSize);
  std::uint64_t state = seed;
  std::vector<std::uint8_t> image(size);
  for (std::size_t i = 0; i < size; i += 8) {
    const std::uint64_t word = NextSampleRandom(state);
    for (std::size_t k = 0; k < 8 && i + k < size; ++k) {
      image[i + k] = static_cast<std::uint8_t>(word >> (8 * k));
    }
  }

  std::vector<std::size_t> headerOffsets;
  std::size_t next = kPointerTableOffset + kPointerTableSize;
  const std::size_t storedRooms = kRoomCount - kFillerRooms;
  for (std::size_t room = 0; room < storedRooms; ++room) {
    // Some rooms reuse the previous room's header, others one from far back in room order.
    if (room > 0 && RandomBelow(state, 4) == 0) {
      const bool previous = RandomBelow(state, 2) == 0;
      const std::size_t offset =
          previous ? headerOffsets.back() : headerOffsets[RandomBelow(state, headerOffsets.size())];
      headerOffsets.push_back(offset);
      StorePointer(image, room, offset);
      continue;
    }
    headerOffsets.push_back(next);
    StorePointer(image, room, next);
    next += RandomHeaderLength(state);
  }
  std::fill_n(image.begin() + static_cast<std::ptrdiff_t>(next), kFillerLength, kFillByte);
  for (std::size_t room = storedRooms; room < kRoomCount; ++room) StorePointer(image, room, next);
  return image;
}
