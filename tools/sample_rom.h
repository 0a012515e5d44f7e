// Generates ROM images in the source layout, for trying the tool and for test fixtures.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

constexpr std::size_t kDefaultSampleRomSize = 0x100000;
// The smallest image that holds the table, the packed headers and the filler.
constexpr std::size_t kMinimumSampleRomSize = 0x30000;

// The next number of a splitmix64 sequence: small, and the same on every platform and compiler.
std::uint64_t NextSampleRandom(std::uint64_t& state);

// Returns an image of `size` bytes (at least kMinimumSampleRomSize) laid out as the game's ROM:
// the 320 pointers at the table's place, the first 0xF782, headers of 5 to 14 bytes stored back
// to back behind the table, about a quarter of the rooms sharing an earlier room's header, and
// the last rooms pointing at a run of 0xFF filler. Everything else is pseudo-random bytes. The
// same seed and size always give the same image.
std::vector<std::uint8_t> MakeSampleRom(std::uint64_t seed, std::size_t size);
