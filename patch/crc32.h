// The standard CRC-32, which a BPS patch carries for its source, its target and itself, and by
// which ROM tools name a file. A table of its own, so that the page, built with Emscripten, needs
// no zlib from outside.
#pragma once

#include <cstddef>
#include <cstdint>

// The standard CRC-32 (polynomial 0xEDB88320, initial and final XOR 0xFFFFFFFF, as zlib's crc32)
// of `size` bytes at `bytes`, continued from `crc` (0 to start).
std::uint32_t Crc32(const std::uint8_t* bytes, std::size_t size, std::uint32_t crc = 0);
