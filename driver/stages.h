// The stages of a run: each does its I/O and, on failure, prints its message and exits with 1.
#pragma once

#include <string>

#include "rom/room_header_table.h"

// Prints `message` and a line feed on standard output and ends the process with status 1.
[[noreturn]] void FailWith(const std::string& message);

struct SourceRom {
  RomImage image;  // the leading bytes, or for the rebuild the whole file
  RoomHeaderTable table;
};

// Opens the source ROM as g_pZeldaFile and reads and checks its room header table on the leading
// bytes alone, so that a wrong file of any size, or an endless stream, is refused at once. For the
// rebuild (`whole`) it then reads the rest of the accepted source, into a buffer with room for the
// new ROM.
SourceRom ReadSourceRom(const std::string& romPath, bool whole);

// Writes RoomHeaders.txt for `headers`, replacing any older file in one step.
void ExportRoomHeaders(const RoomHeaders& headers);

// Reads RoomHeaders.txt through g_pRoomHeaderFile into bytes 7 to 13 of `headers`.
void ImportRoomHeaders(RoomHeaders& headers);

// Imports the exits, builds the new ROM from `source` and writes it beside `romPath`. Nothing is
// written unless RoomHeaders.txt is accepted.
void WriteNewRom(SourceRom source, const std::string& romPath);
