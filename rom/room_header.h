// The 14-byte room header record, how its five exits sit in it, and the tables of all rooms.
#pragma once

#include <array>
#include <cstdint>

#include "rom/rom_layout.h"

// Bytes 0 to 6 are carried through untouched. Byte 7 holds the planes of the first four exits
// (bits 0-1, 2-3, 4-5, 6-7), byte 8 bits 0-1 the plane of the fifth exit, bytes 9 to 13 the
// five exit values.
using RoomHeader = std::array<std::uint8_t, kRoomHeaderSize>;

// Row index is the room number.
using RoomHeaders = std::array<RoomHeader, kRoomCount>;

constexpr std::size_t kExitCount = 5;
constexpr std::size_t kExitPlanesByte = 7;
constexpr std::size_t kLastExitPlaneByte = 8;
constexpr std::size_t kFirstExitValueByte = 9;
constexpr unsigned kLargestExitValue = 255;
constexpr unsigned kLargestExitPlane = 3;

// The exits in header order, by the names that users see.
constexpr const char* kExitNames[kExitCount] = {"Hole/Warp", "Staircase1", "Staircase2",
                                                "Staircase3/Door1", "Staircase4/Door2"};

struct RoomExit {
  unsigned value = 0;  // 0-255: the low byte of the room that the exit leads to
  unsigned plane = 0;  // 0-3
};

// The exit `exit` (0 to 4) of `header`.
inline RoomExit ReadRoomExit(const RoomHeader& header, std::size_t exit) {
  const unsigned planes =
      exit < kExitCount - 1 ? header[kExitPlanesByte] >> (2 * exit) : header[kLastExitPlaneByte];
  return {header[kFirstExitValueByte + exit], planes & kLargestExitPlane};
}

// Stores `value` (0-255) and `plane` (0-3) as exit `exit` of `header`. Every other bit stays,
// bits 2 to 7 of byte 8 among them.
inline void WriteRoomExit(RoomHeader& header, std::size_t exit, RoomExit value) {
  header[kFirstExitValueByte + exit] = static_cast<std::uint8_t>(value.value);
  const std::size_t byte = exit < kExitCount - 1 ? kExitPlanesByte : kLastExitPlaneByte;
  const unsigned shift = exit < kExitCount - 1 ? static_cast<unsigned>(2 * exit) : 0;
  header[byte] = static_cast<std::uint8_t>((header[byte] & ~(kLargestExitPlane << shift)) |
                                           (value.plane & kLargestExitPlane) << shift);
}

// The room that an exit of value `value` in room `room` leads to: the game writes the value over
// the low byte of the room number and keeps the high byte, so from room 261 (0x105) a value of 32
// leads to room 288 (0x120). The result may lie beyond the last room.
constexpr std::size_t ExitDestination(std::size_t room, unsigned value) {
  return (room & ~std::size_t{0xFF}) | (value & 0xFF);
}
