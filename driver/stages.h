// The stages of a run: each does its I/O and, on failure, prints its message and exits with 1.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "rom/room_header_table.h"

// Prints `message` and a line feed on standard output and ends the process with status 1.
[[noreturn]] void FailWith(const std::string& message);

// Opens the source ROM as g_pZeldaFile and returns all of its bytes.
std::vector<std::uint8_t> ReadSourceRom(const std::string& romPath);

// Writes RoomHeaders.txt for `headers`, replacing any older file in one step.
void ExportRoomHeaders(const RoomHeaders& headers);

// Reads RoomHeaders.txt through g_pRoomHeaderFile into bytes 7 to 13 of `headers`.
void ImportRoomHeaders(RoomHeaders& headers);

// Imports the exits, builds the new ROM from `source` and writes it beside `romPath`. Nothing is
// written unless RoomHeaders.txt is accepted.
void WriteNewRom(RoomHeaderTable& table, std::vector<std::uint8_t> source,
                 const std::string& romPath);
