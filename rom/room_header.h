// The 14-byte room header record and the in-memory tables of all rooms.
#pragma once

#include <array>
#include <cstdint>

#include "rom/rom_layout.h"

// Bytes 0 to 6 are carried through untouched. Byte 7 holds the planes of the first four exits
// (bits 0-1, 2-3, 4-5, 6-7), byte 8 bits 0-1 the plane of the fifth exit, bytes 9 to 13 the
// five exit values: Hole/Warp, Staircase1, Staircase2, Staircase3/Door1, Staircase4/Door2.
using RoomHeader = std::array<std::uint8_t, kRoomHeaderSize>;

// Row index is the room number.
using RoomHeaders = std::array<RoomHeader, kRoomCount>;
using RoomHeaderPointers = std::array<std::uint16_t, kRoomCount>;

constexpr std::size_t kExitCount = 5;
constexpr std::size_t kFirstExitValueByte = 9;
constexpr std::size_t kExitPlanesByte = 7;
constexpr std::size_t kLastExitPlaneByte = 8;
