// The page's C interface over the core: one opened ROM, its exits as edited, and the two files
// that the command line writes, built by the same code. Bytes pass through malloc'ed buffers.
#include <emscripten.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "rom/room_header_table.h"
#include "text/room_header_text.h"

namespace {

// The opened ROM, its headers as read, and the headers as edited on the page.
RomImage g_romImage;
RoomHeaderTable g_romTable;
RoomHeaders g_editedHeaders{};
bool g_romOpen = false;

// The last message, and the last file built, for the page to read.
std::string g_szMessage;
RomImage g_builtFile;

int Refuse(std::string message) {
  g_szMessage = std::move(message);
  return 0;
}

int Publish(const std::uint8_t* bytes, std::size_t size) {
  g_builtFile.assign(bytes, bytes + size);
  return 1;
}

}  // namespace

extern "C" {

// Opens the `size` bytes at `bytes` (the page's whole file) as the source ROM. 1 when the table
// is accepted; otherwise 0, the message in TamzilMessage, and no ROM is open.
EMSCRIPTEN_KEEPALIVE int TamzilOpenRom(const std::uint8_t* bytes, std::size_t size) {
  const RoomHeaderTableResult read = ReadRoomHeaderTable(bytes, size);
  if (!read.ok) {
    // Nothing may be built from the ROM before, under the name of this one.
    g_romOpen = false;
    return Refuse(read.failure);
  }
  g_romImage.assign(bytes, bytes + size);
  g_romTable = read.table;
  g_editedHeaders = read.table.headers;
  g_romOpen = true;
  g_szMessage.clear();
  return 1;
}

EMSCRIPTEN_KEEPALIVE const char* TamzilMessage() { return g_szMessage.c_str(); }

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

// Takes `text` as the field of an exit's value or plane. 1 when it is a number in range, which
// then becomes the edited exit; otherwise 0 and what is wrong in TamzilMessage.
EMSCRIPTEN_KEEPALIVE int TamzilSetExitField(int room, int exit, int plane, const char* text) {
  unsigned number = 0;
  std::string error = ParseRoomExitField(text, static_cast<std::size_t>(exit), plane != 0, number);
  if (!error.empty()) return Refuse(std::move(error));
  RoomHeader& header = g_editedHeaders[static_cast<std::size_t>(room)];
  RoomExit edited = ReadRoomExit(header, static_cast<std::size_t>(exit));
  (plane ? edited.plane : edited.value) = number;
  WriteRoomExit(header, static_cast<std::size_t>(exit), edited);
  return 1;
}

// The room that an exit of `value` in `room` leads to, or -1 when that is no room.
EMSCRIPTEN_KEEPALIVE int TamzilExitDestination(int room, int value) {
  const std::size_t destination =
      ExitDestination(static_cast<std::size_t>(room), static_cast<unsigned>(value));
  return destination < kRoomCount ? static_cast<int>(destination) : -1;
}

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

EMSCRIPTEN_KEEPALIVE int TamzilBuildRom() {
  if (!g_romOpen) return Refuse("No ROM is open");
  g_builtFile = BuildNewRomImage(g_romImage, g_romTable.romStart, g_editedHeaders);
  return 1;
}

EMSCRIPTEN_KEEPALIVE const std::uint8_t* TamzilBuiltData() { return g_builtFile.data(); }
EMSCRIPTEN_KEEPALIVE std::size_t TamzilBuiltSize() { return g_builtFile.size(); }

}  // extern "C"
