// The stages of a run: each does its I/O and, on failure, prints its message and exits with 1.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rom/room_header_table.h"

// Prints `message` and a line feed on standard output and ends the process with status 1.
[[noreturn]] void FailWith(const std::string& message);

// Opens the source ROM as g_pZeldaFile and returns its first `limit` bytes (all of them when it
// is shorter) in a buffer of at least `capacity`; `fileSize` is its whole length.
RomImage ReadSourceRom(const std::string& romPath, std::size_t limit, std::size_t capacity,
                       std::size_t& fileSize);

// Writes RoomHeaders.txt for `headers`, replacing any older file in one step.
void ExportRoomHeaders(const RoomHeaders& headers);

// Reads RoomHeaders.txt through g_pRoomHeaderFile into bytes 7 to 13 of `headers`.
void ImportRoomHeaders(RoomHeaders& headers);

// Imports the exits, builds the new ROM from `source` and writes it beside `romPath`. Nothing is
// written unless RoomHeaders.txt is accepted.
void WriteNewRom(RoomHeaderTable& table, RomImage source, const std::string& romPath);
