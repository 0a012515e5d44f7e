// The page's C interface over the core: one opened ROM, its exits as edited, and the two files
// that the command line writes, built by the same code, with the patch from the one to the other.
// The page opens rebuilt ROMs too, to edit their exits again. Bytes pass through malloc'ed buffers.
#include <emscripten.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "patch/bps_patch.h"
#include "patch/crc32.h"
#include "rom/file_names.h"
#include "rom/new_rom_image.h"
#include "rom/rom_identity.h"
#include "rom/room_header_table.h"
#include "text/room_header_text.h"

namespace {

// The largest ROM that the page holds: it keeps the ROM and the new ROM in memory at once, in a
// WebAssembly memory of at most 2 GiB beside the browser's own copy of the file. Real ROMs are a
// few MiB; the command line takes any size.
constexpr double kLargestPageRom = 256.0 * 1024 * 1024;

// The opened ROM, its headers as read, and the headers as edited on the page.
RomImage g_romImage;
RoomHeaderTable g_romTable;
RoomHeaders g_editedHeaders{};
bool g_romOpen = false;

// A RoomHeaders.txt read piece by piece, and the exits that it gives once accepted.
RoomHeaderTextReader g_textReader;
RoomHeaders g_loadedHeaders{};

// The last message, the last file built and the last name or title made, for the page to read.
std::string g_szMessage;
RomImage g_builtFile;
std::string g_szBuiltName;

int Refuse(std::string message) {
  g_szMessage = std::move(message);
  return 0;
}

int Publish(const std::uint8_t* bytes, std::size_t size) {
  g_builtFile.assign(bytes, bytes + size);
  return 1;
}

// 1 for a table that the page can open, or 0 and the message: the table's own, or for a file too
// large to hold, one that names the command line, which takes any size.
int AcceptedOrRefused(const RoomHeaderTableResult& read, double fileSize) {
  if (!read.ok) return Refuse(read.failure);
  if (fileSize > kLargestPageRom) {
    return Refuse("The file has " + std::to_string(static_cast<unsigned long long>(fileSize)) +
                  " bytes, more than the page can hold (" +
                  std::to_string(static_cast<unsigned long long>(kLargestPageRom)) +
                  " bytes): rebuild it with the command-line tool, Tamzil");
  }
  return 1;
}

RoomHeader& EditedRow(int room) { return g_editedHeaders[static_cast<std::size_t>(room)]; }
const RoomHeader& RomRow(int room) { return g_romTable.headers[static_cast<std::size_t>(room)]; }

}  // namespace

extern "C" {

// How many leading bytes of a file the table check needs.
EMSCRIPTEN_KEEPALIVE std::size_t TamzilLeadingBytes() { return kRoomHeaderTableLeadingBytes; }

// Checks a file of `fileSize` bytes on its first `size` bytes at `bytes` (all of it, or at least
// TamzilLeadingBytes), before the page reads the rest: 1 when it is a ROM that the page can open,
// otherwise 0 and the message. Changes nothing.
EMSCRIPTEN_KEEPALIVE int TamzilCheckRom(const std::uint8_t* bytes, std::size_t size,
                                        double fileSize) {
  const std::size_t judged = fileSize >= static_cast<double>(SIZE_MAX)
                                 ? kUnknownFileSize
                                 : static_cast<std::size_t>(fileSize);
  return AcceptedOrRefused(ReadRoomHeaderTable(bytes, size, judged, RebuiltRoms::kOpen), fileSize);
}

// Opens the `size` bytes at `bytes` (the page's whole file) as the source ROM, or a rebuilt ROM.
// 1 when the table is accepted; otherwise 0, the message in TamzilMessage, and the ROM open
// before stays open.
EMSCRIPTEN_KEEPALIVE int TamzilOpenRom(const std::uint8_t* bytes, std::size_t size) {
  const RoomHeaderTableResult read = ReadRoomHeaderTable(bytes, size, RebuiltRoms::kOpen);
  if (!AcceptedOrRefused(read, static_cast<double>(size))) return 0;
  g_romImage.assign(bytes, bytes + size);
  g_romTable = read.table;
  g_editedHeaders = read.table.headers;
  g_romOpen = true;
  g_szMessage.clear();
  return 1;
}

EMSCRIPTEN_KEEPALIVE const char* TamzilMessage() { return g_szMessage.c_str(); }

// What the open ROM is: 1 when the rebuild wrote it; the size of its copier header, or 0; the
// CRC-32 of the file as opened, which the page reads as unsigned; its internal title, or "".
EMSCRIPTEN_KEEPALIVE int TamzilRomRebuilt() { return g_romTable.rebuilt ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE std::size_t TamzilRomStart() { return g_romTable.romStart; }
EMSCRIPTEN_KEEPALIVE std::uint32_t TamzilRomCrc32() {
  return Crc32(g_romImage.data(), g_romImage.size());
}
EMSCRIPTEN_KEEPALIVE const char* TamzilRomTitle() {
  g_szBuiltName = ReadInternalTitle(g_romImage.data(), g_romImage.size(), g_romTable.romStart);
  return g_szBuiltName.c_str();
}

EMSCRIPTEN_KEEPALIVE int TamzilRoomCount() { return static_cast<int>(kRoomCount); }
EMSCRIPTEN_KEEPALIVE int TamzilExitCount() { return static_cast<int>(kExitCount); }
EMSCRIPTEN_KEEPALIVE const char* TamzilExitName(int exit) { return kExitNames[exit]; }

// The value, or with `plane` the plane, of an exit: as edited, or with `fromRom` as the ROM has it.
EMSCRIPTEN_KEEPALIVE int TamzilExit(int room, int exit, int plane, int fromRom) {
  const RoomHeaders& headers = fromRom ? g_romTable.headers : g_editedHeaders;
  const RoomExit read =
      ReadRoomExit(headers[static_cast<std::size_t>(room)], static_cast<std::size_t>(exit));
  return static_cast<int>(plane ? read.plane : read.value);
}

// Takes `text` as the field of an exit's value or plane, a value in hexadecimal with
// `hexadecimal`. 1 when it is a number in range, which then becomes the edited exit; otherwise 0
// and what is wrong in TamzilMessage.
EMSCRIPTEN_KEEPALIVE int TamzilSetExitField(int room, int exit, int plane, const char* text,
                                            int hexadecimal) {
  unsigned number = 0;
  std::string error = ParseRoomExitField(text, static_cast<std::size_t>(exit), plane != 0, number,
                                         hexadecimal != 0);
  if (!error.empty()) return Refuse(std::move(error));
  RoomHeader& header = g_editedHeaders[static_cast<std::size_t>(room)];
  RoomExit edited = ReadRoomExit(header, static_cast<std::size_t>(exit));
  (plane ? edited.plane : edited.value) = number;
  WriteRoomExit(header, static_cast<std::size_t>(exit), edited);
  return 1;
}

// Sets the exits of `room` back to the ROM's.
EMSCRIPTEN_KEEPALIVE void TamzilRevertRoom(int room) { EditedRow(room) = RomRow(room); }

// 1 when any exit of `room` differs from the ROM's.
EMSCRIPTEN_KEEPALIVE int TamzilRoomEdited(int room) { return EditedRow(room) != RomRow(room); }

// The room that an exit of `value` in `room` leads to, or -1 when that is no room.
EMSCRIPTEN_KEEPALIVE int TamzilExitDestination(int room, int value) {
  const std::size_t destination =
      ExitDestination(static_cast<std::size_t>(room), static_cast<unsigned>(value));
  return destination < kRoomCount ? static_cast<int>(destination) : -1;
}

// Reads a RoomHeaders.txt file piece by piece, so that a huge one is refused at its first bad
// line: TamzilTextBegin, TamzilTextPiece while it returns 1, then TamzilTextEnd, which gives 1
// when the file is accepted (its exits kept for TamzilApplyText) or 0 and the message.
EMSCRIPTEN_KEEPALIVE void TamzilTextBegin() { g_textReader = RoomHeaderTextReader(); }

EMSCRIPTEN_KEEPALIVE int TamzilTextPiece(const char* piece, std::size_t size) {
  return ReadRoomHeaderTextPiece(g_textReader, std::string_view(piece, size)) ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE int TamzilTextEnd() {
  const RoomHeaderTextResult result = FinishRoomHeaderText(g_textReader, g_romTable.headers);
  g_textReader = RoomHeaderTextReader();
  if (!result.ok) return Refuse(DescribeRoomHeaderTextFailure(result));
  g_loadedHeaders = result.headers;
  return 1;
}

// Makes the exits of the file that TamzilTextEnd accepted the edited ones.
EMSCRIPTEN_KEEPALIVE void TamzilApplyText() { g_editedHeaders = g_loadedHeaders; }

// Reads `size` bytes of an edited RoomHeaders.txt strictly into the exits. 1 when accepted;
// otherwise 0, "RoomHeaders.txt:LINE: DESCRIPTION" in TamzilMessage, and the exits as they were.
EMSCRIPTEN_KEEPALIVE int TamzilLoadText(const char* text, std::size_t size) {
  const RoomHeaderTextResult result =
      ParseRoomHeaderText(std::string_view(text, size), g_romTable.headers);
  if (!result.ok) {
    return Refuse(DescribeRoomHeaderTextFailure(result));
  }
  g_editedHeaders = result.headers;
  return 1;
}

// Builds RoomHeaders.txt, or the new ROM, from the edited exits into the buffer that
// TamzilBuiltData and TamzilBuiltSize then give.
EMSCRIPTEN_KEEPALIVE int TamzilBuildText() {
  const std::string text = FormatRoomHeaderText(g_editedHeaders);
  return Publish(reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

// The length of the new ROM of the open ROM, so that the page can make sure of the memory first.
EMSCRIPTEN_KEEPALIVE double TamzilNewRomSize() {
  return static_cast<double>(NewRomImageSize(g_romImage.size(), g_romTable.romStart));
}

EMSCRIPTEN_KEEPALIVE int TamzilBuildRom() {
  if (!g_romOpen) return Refuse("No ROM is open");
  g_builtFile = BuildNewRomImage(g_romImage, g_romTable.romStart, g_editedHeaders);
  return 1;
}

// The BPS patch from the file as opened to exactly the new ROM that TamzilBuildRom gives.
EMSCRIPTEN_KEEPALIVE int TamzilBuildPatch() {
  if (!TamzilBuildRom()) return 0;
  const RomImage newRom = std::move(g_builtFile);
  const PatchBytes patch =
      MakeBpsPatch(g_romImage.data(), g_romImage.size(), newRom.data(), newRom.size());
  return Publish(patch.data(), patch.size());
}

// The new ROM's name for the ROM file `name`, as the command line names it, and its patch's.
EMSCRIPTEN_KEEPALIVE const char* TamzilNewRomName(const char* name) {
  g_szBuiltName = MakeNewRomFilename(name, false);
  return g_szBuiltName.c_str();
}
EMSCRIPTEN_KEEPALIVE const char* TamzilPatchName(const char* name) {
  g_szBuiltName = MakePatchFilename(name, false);
  return g_szBuiltName.c_str();
}

EMSCRIPTEN_KEEPALIVE const std::uint8_t* TamzilBuiltData() { return g_builtFile.data(); }
EMSCRIPTEN_KEEPALIVE std::size_t TamzilBuiltSize() { return g_builtFile.size(); }

}  // extern "C"
