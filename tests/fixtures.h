// Test fixtures: ROM images and the outputs expected of them, computed independently of the tool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "rom/room_header.h"

using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t kTableAt = 0x27502;   // where the tests expect the pointer table
constexpr std::size_t kBlockAt = 0x1F8000;  // where the tests expect the new header block

// A generated sample ROM of `size` bytes, optionally behind a 512-byte copier header.
Bytes SampleRom(std::uint64_t seed, std::size_t size = 0x100000, bool copierHeader = false);

// The same with the probe program of MakeProbeRom, which runs on an SNES emulator.
Bytes ProbeRom(std::uint64_t seed, std::size_t size, bool copierHeader = false);

std::uint16_t PointerOf(const Bytes& image, std::size_t room, std::size_t romStart = 0);
void SetPointer(Bytes& image, std::size_t room, std::uint16_t pointer, std::size_t romStart = 0);

// The file offset just behind the last byte that any room's 14-byte header takes.
std::size_t HeadersEnd(const Bytes& image, std::size_t romStart = 0);

// The 14 bytes at every room's pointer.
RoomHeaders HeadersAtPointers(const Bytes& image, std::size_t romStart = 0);

// The RoomHeaders.txt that an export of these headers must write.
std::string ExpectedExportText(const RoomHeaders& headers);

// The new ROM that a rebuild of `source` with `headers` must write.
Bytes ExpectedNewRom(const Bytes& source, const RoomHeaders& headers, std::size_t romStart = 0);

// Replaces the whole line of `room` (without its line feed) in an exported text.
std::string ReplaceRoomLine(const std::string& text, std::size_t room, const std::string& line);
