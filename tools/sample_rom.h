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

// Where the probe ROM's program leaves each room's 14 bytes in battery RAM ($70:0000 + 14 x room),
// and the end mark that it writes behind the last room once it has copied them all.
constexpr std::size_t kProbeRamSize = 0x2000;
constexpr std::uint8_t kProbeEndMark[] = {'E', 'N', 'D', '!'};

// The sample ROM of MakeSampleRom with the bank byte 0x04 that the game has, and made to run on an
// SNES: a LoROM internal header at 0x7FC0 (8 KiB of battery RAM, a valid checksum), its vectors,
// and at the reset vector a 65816 program that reads every room's header as the game's loader does
// (the 16-bit pointer from $04:F502 + 2 x room, the bank from $01:B5E7, 14 bytes at that long
// address), copies each to battery RAM at 14 x room, writes kProbeEndMark behind them and stops.
// The program and the header lie in bank 0, away from the table and its headers.
std::vector<std::uint8_t> MakeProbeRom(std::uint64_t seed, std::size_t size);
