// The stages of a run: each does its I/O and, on failure, prints its message and exits with 1.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "rom/rom_image.h"
#include "rom/room_header_table.h"

// The files that this run has written so far, in order, by the names that the run gave them.
const std::vector<std::string>& WrittenFiles();

// Prints `message` and a line feed on standard output and ends the process with status 1.
[[noreturn]] void FailWith(const std::string& message);

// What a run in a window of its own, a drop on Tamzil.exe, changes in the stages.
struct OwnWindow {
  // The folder that messages name RoomHeaders.txt and its copy in, with its last separator, as
  // the lines that name the files written do; "" names them as they are.
  std::string textFolder;
  // The line that follows the refusal of a ROM that was rebuilt already: which ROM to drop.
  std::string rebuiltRomStep;
  // Asks the user a question that is answered with yes or no, in the window; null where no
  // question may be asked, as on a command line that was typed.
  std::function<bool(const std::string& question)> confirm;
};

// Sets what the stages of this run do otherwise, before any of them runs.
void RunInOwnWindow(OwnWindow window);

struct SourceRom {
  std::string path;
  RomImage image;  // the leading bytes, or once ReadRestOfSourceRom has run, the whole file
  RoomHeaderTable table;
  bool isFile = false;  // a regular file of `size` bytes; else a stream (a FIFO, a device)
  std::uint64_t size = 0;
};

// Opens the source ROM as g_pZeldaFile and reads and checks its room header table on the leading
// bytes alone, so that a wrong file of any size, or an endless stream, is refused at once.
SourceRom ReadSourceRom(const std::string& romPath);

// Reads the rest of the accepted source, for a file into a buffer with room for the new ROM. A
// file whose length changes while it is read fails with "Could not read ROM file NAME"; a stream,
// whose length is known only now, has its table judged again by that length.
void ReadRestOfSourceRom(SourceRom& source);

// Writes RoomHeaders.txt for `headers`, replacing any older file in one step. An older file whose
// bytes differ, the user's edits, is kept as RoomHeaders.txt.bak, replacing an older copy, and a
// line says so; both are renamed into place together, so that a failed export changes neither.
void ExportRoomHeaders(const RoomHeaders& headers);

// Reads RoomHeaders.txt through g_pRoomHeaderFile into bytes 7 to 13 of `headers`, piece by
// piece, so that a huge or endless file is refused at its first bad line in bounded memory.
void ImportRoomHeaders(RoomHeaders& headers);

// Imports the exits, reads the rest of `source`, builds the new ROM and writes it beside the
// source. A source that is not a regular file has no place beside it for a new ROM and is refused
// first. Nothing is written unless RoomHeaders.txt is accepted; in a window whose OwnWindow can
// ask, nor unless the user confirms a RoomHeaders.txt that differs from the ROM in most rooms,
// which seems to belong to another ROM.
void WriteNewRom(SourceRom source);
