// The page's C interface over the core: one opened ROM, and over it the checks, the field, line and
// text readers and the two files that the command line writes, built by the same code, with the
// patch from the one to the other. The page opens rebuilt ROMs too, to edit their exits again.
//
// The exits as edited are the page's own (web/page/state.js): each call that needs them is given
// them, as kRoomCount * kExitCount pairs of bytes (value, plane), room by room. Every call that
// gives more than a number gives a result of its own, which the caller frees (see CallResult).
#include <emscripten.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <new>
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

constexpr std::size_t kExitBytes = kRoomCount * kExitCount * 2;

// The opened ROM and its headers as read: what every edit is measured against and built onto.
RomImage g_romImage;
RoomHeaderTable g_romTable;

// The result of one call, made for its caller, who frees it with TamzilFreeResult: whether it was
// accepted, and its bytes (what was made, or the message), which it owns. The page reads `ok`,
// `size` and `data` at offsets 0, 4 and 8.
struct CallResult {
  std::uint32_t ok = 0;
  std::uint32_t size = 0;
  const std::uint8_t* data = nullptr;
  RomImage bytes;
};
static_assert(offsetof(CallResult, size) == 4 && offsetof(CallResult, data) == 8,
              "web/page/core.js reads a CallResult at these offsets");

// Null when there is no memory for it, which the page says as such.
CallResult* Result(bool ok, RomImage bytes) {
  auto* result = new (std::nothrow) CallResult();
  if (result == nullptr) return nullptr;
  result->ok = ok ? 1 : 0;
  result->bytes = std::move(bytes);
  result->size = static_cast<std::uint32_t>(result->bytes.size());
  result->data = result->bytes.data();
  return result;
}

CallResult* Result(bool ok, const std::uint8_t* bytes, std::size_t size) {
  return Result(ok, RomImage(bytes, bytes + size));
}

CallResult* Accepted(const std::string& text) {
  return Result(true, reinterpret_cast<const std::uint8_t*>(text.data()), text.size());
}

CallResult* Refused(const std::string& message) {
  return Result(false, reinterpret_cast<const std::uint8_t*>(message.data()), message.size());
}

// "" for a file of `fileSize` bytes that the page can hold, or why not.
std::string TooLarge(double fileSize) {
  if (fileSize <= kLargestPageRom) return "";
  return "The file has " + std::to_string(static_cast<unsigned long long>(fileSize)) +
         " bytes, more than the page can hold (" +
         std::to_string(static_cast<unsigned long long>(kLargestPageRom)) + " bytes)";
}

// "" for a table that the page can open, or the message: the table's own, or for a file too
// large to hold, one that names the command line, which takes any size.
std::string Refusal(const RoomHeaderTableResult& read, double fileSize) {
  if (!read.ok) return read.failure;
  const std::string tooLarge = TooLarge(fileSize);
  return tooLarge.empty() ? "" : tooLarge + ": rebuild it with the command-line tool, Tamzil";
}

// The exits of `headers` as the page holds them.
std::string ExitBytes(const RoomHeaders& headers) {
  std::string bytes(kExitBytes, '\0');
  for (std::size_t room = 0; room < kRoomCount; ++room) {
    for (std::size_t exit = 0; exit < kExitCount; ++exit) {
      const RoomExit read = ReadRoomExit(headers[room], exit);
      bytes[(room * kExitCount + exit) * 2] = static_cast<char>(read.value);
      bytes[(room * kExitCount + exit) * 2 + 1] = static_cast<char>(read.plane);
    }
  }
  return bytes;
}

// The open ROM's headers with the page's exits written into them.
RoomHeaders EditedHeaders(const std::uint8_t* exits) {
  RoomHeaders headers = g_romTable.headers;
  for (std::size_t room = 0; room < kRoomCount; ++room) {
    for (std::size_t exit = 0; exit < kExitCount; ++exit) {
      const std::uint8_t* pair = exits + (room * kExitCount + exit) * 2;
      WriteRoomExit(headers[room], exit, {pair[0], pair[1] & kLargestExitPlane});
    }
  }
  return headers;
}

}  // namespace

extern "C" {

// How many leading bytes of a file the table check needs.
EMSCRIPTEN_KEEPALIVE std::size_t TamzilLeadingBytes() { return kRoomHeaderTableLeadingBytes; }

EMSCRIPTEN_KEEPALIVE int TamzilRoomCount() { return static_cast<int>(kRoomCount); }
EMSCRIPTEN_KEEPALIVE int TamzilExitCount() { return static_cast<int>(kExitCount); }
EMSCRIPTEN_KEEPALIVE const char* TamzilExitName(int exit) { return kExitNames[exit]; }
EMSCRIPTEN_KEEPALIVE int TamzilLargestExitValue() { return static_cast<int>(kLargestExitValue); }
EMSCRIPTEN_KEEPALIVE int TamzilLargestExitPlane() { return static_cast<int>(kLargestExitPlane); }

// Checks a file of `fileSize` bytes on its first `size` bytes at `bytes` (all of it, or at least
// TamzilLeadingBytes), before the page reads the rest. Accepted and empty when it is a ROM that
// the page can open, otherwise refused with the message. Changes nothing.
EMSCRIPTEN_KEEPALIVE CallResult* TamzilCheckRom(const std::uint8_t* bytes, std::size_t size,
                                                double fileSize) {
  const std::size_t judged = fileSize >= static_cast<double>(SIZE_MAX)
                                 ? kUnknownFileSize
                                 : static_cast<std::size_t>(fileSize);
  const std::string refusal =
      Refusal(ReadRoomHeaderTable(bytes, size, judged, RebuiltRoms::kOpen), fileSize);
  return refusal.empty() ? Accepted("") : Refused(refusal);
}

// Opens the `size` bytes at `bytes` (the page's whole file) as the source ROM, or a rebuilt ROM.
// Accepted: the ROM's exits (kExitBytes), 1 byte that is 1 when the rebuild wrote it, 4 bytes of
// the size of its copier header (or 0), then its internal title (or nothing). Refused: the
// message, and the ROM open before stays open.
EMSCRIPTEN_KEEPALIVE CallResult* TamzilOpenRom(const std::uint8_t* bytes, std::size_t size) {
  const RoomHeaderTableResult read = ReadRoomHeaderTable(bytes, size, RebuiltRoms::kOpen);
  const std::string refusal = Refusal(read, static_cast<double>(size));
  if (!refusal.empty()) return Refused(refusal);
  g_romImage.assign(bytes, bytes + size);
  g_romTable = read.table;
  const auto start = static_cast<std::uint32_t>(g_romTable.romStart);
  std::string opened = ExitBytes(g_romTable.headers);
  opened += static_cast<char>(g_romTable.rebuilt ? 1 : 0);
  opened.append(reinterpret_cast<const char*>(&start), sizeof start);
  opened += ReadInternalTitle(g_romImage.data(), g_romImage.size(), g_romTable.romStart);
  return Accepted(opened);
}

// The CRC-32 of the file as opened, which the page reads as unsigned.
EMSCRIPTEN_KEEPALIVE std::uint32_t TamzilRomCrc32() {
  return Crc32(g_romImage.data(), g_romImage.size());
}

// Reads `text` as the field of an exit's value or plane, a value in hexadecimal with
// `hexadecimal`. Accepted: 1 byte, the number; refused: what is wrong.
EMSCRIPTEN_KEEPALIVE CallResult* TamzilReadExitField(int exit, int plane, const char* text,
                                                     int hexadecimal) {
  unsigned number = 0;
  const std::string error = ParseRoomExitField(text, static_cast<std::size_t>(exit), plane != 0,
                                               number, hexadecimal != 0);
  if (!error.empty()) return Refused(error);
  const auto byte = static_cast<std::uint8_t>(number);
  return Result(true, &byte, 1);
}

// Reads `size` bytes at `text` as one line of RoomHeaders.txt on its own, of any room, numbers
// with "0x" hexadecimal too with `hexadecimal` (see ParseRoomHeaderLine). Accepted: 1 byte that is
// 1 for a data line, and for one its room (2 bytes, little-endian) and its exits (kExitCount
// pairs of value and plane); refused: what is wrong, in the reader's words.
EMSCRIPTEN_KEEPALIVE CallResult* TamzilReadRoomLine(const char* text, std::size_t size,
                                                    int hexadecimal) {
  const RoomHeaderLineResult read =
      ParseRoomHeaderLine(std::string_view(text, size), hexadecimal != 0);
  if (!read.ok) return Refused(read.description);
  std::string bytes(1, static_cast<char>(read.data ? 1 : 0));
  if (read.data) {
    bytes += static_cast<char>(read.room & 0xFF);
    bytes += static_cast<char>(read.room >> 8);
    for (const RoomExit& exit : read.exits) {
      bytes += static_cast<char>(exit.value);
      bytes += static_cast<char>(exit.plane);
    }
  }
  return Accepted(bytes);
}

// The room that an exit of `value` in `room` leads to, or -1 when that is no room.
EMSCRIPTEN_KEEPALIVE int TamzilExitDestination(int room, int value) {
  const std::size_t destination =
      ExitDestination(static_cast<std::size_t>(room), static_cast<unsigned>(value));
  return destination < kRoomCount ? static_cast<int>(destination) : -1;
}

// A reader of one RoomHeaders.txt, fed piece by piece so that a huge one is refused at its first
// bad line: TamzilTextReader makes it (null without memory), TamzilTextPiece feeds it while it
// returns 1, and TamzilTextFinish frees it and gives the verdict against the open ROM: accepted,
// the exits (kExitBytes); refused, "NAME:LINE: DESCRIPTION", NAME the name of the file read
// (`name`), or RoomHeaders.txt where that is "" or null.
EMSCRIPTEN_KEEPALIVE RoomHeaderTextReader* TamzilTextReader() {
  return new (std::nothrow) RoomHeaderTextReader();
}

EMSCRIPTEN_KEEPALIVE int TamzilTextPiece(RoomHeaderTextReader* reader, const char* piece,
                                         std::size_t size) {
  return ReadRoomHeaderTextPiece(*reader, std::string_view(piece, size)) ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE CallResult* TamzilTextFinish(RoomHeaderTextReader* reader, const char* name) {
  const RoomHeaderTextResult result = FinishRoomHeaderText(*reader, g_romTable.headers);
  delete reader;
  if (!result.ok) {
    return Refused(name != nullptr && *name != '\0' ? DescribeRoomHeaderTextFailure(result, name)
                                                    : DescribeRoomHeaderTextFailure(result));
  }
  return Accepted(ExitBytes(result.headers));
}

// RoomHeaders.txt of the open ROM with `exits`.
EMSCRIPTEN_KEEPALIVE CallResult* TamzilFormatText(const std::uint8_t* exits) {
  return Accepted(FormatRoomHeaderText(EditedHeaders(exits)));
}

// The length of the new ROM of the open ROM, so that the page can make sure of the memory first.
EMSCRIPTEN_KEEPALIVE double TamzilNewRomSize() {
  return static_cast<double>(NewRomImageSize(g_romImage.size(), g_romTable.romStart));
}

// The new ROM of the open ROM with `exits`, or with `patch` the BPS patch from the file as opened
// to exactly that new ROM.
EMSCRIPTEN_KEEPALIVE CallResult* TamzilBuildRom(const std::uint8_t* exits, int patch) {
  if (g_romImage.empty()) return Refused("No ROM is open");
  RomImage newRom = BuildNewRomImage(g_romImage, g_romTable.romStart, EditedHeaders(exits));
  if (!patch) return Result(true, std::move(newRom));
  const PatchBytes bps =
      MakeBpsPatch(g_romImage.data(), g_romImage.size(), newRom.data(), newRom.size());
  return Result(true, bps.data(), bps.size());
}

// The size of the largest ROM that the page holds, which is also the largest source of a patch.
EMSCRIPTEN_KEEPALIVE double TamzilLargestRom() { return kLargestPageRom; }

// "" (accepted) for a file of `fileSize` bytes that the page can hold, or why not.
EMSCRIPTEN_KEEPALIVE CallResult* TamzilTooLarge(double fileSize) {
  const std::string tooLarge = TooLarge(fileSize);
  return tooLarge.empty() ? Accepted("") : Refused(tooLarge);
}

// The CRC-32 of the ROM behind the open file's copier header (of the whole file when it has
// none): the checksum that ROM databases list.
EMSCRIPTEN_KEEPALIVE std::uint32_t TamzilHeaderlessCrc32() {
  const std::size_t start = std::min(g_romTable.romStart, g_romImage.size());
  return Crc32(g_romImage.data() + start, g_romImage.size() - start);
}

// The CRC-32 of the `size` bytes at `bytes`.
EMSCRIPTEN_KEEPALIVE std::uint32_t TamzilCrc32(const std::uint8_t* bytes, std::size_t size) {
  return Crc32(bytes, size);
}

// A BPS patch of the open ROM with `exits` from another source than the file as opened. With
// `source` null, from the ROM behind the file's copier header to what the rebuild of that ROM
// alone (no copier header) gives with the same exits, which is what the command line writes
// from it; otherwise from the `sourceSize` bytes at `source` (the original game ROM of a hack,
// say) to exactly the new ROM that the page downloads.
EMSCRIPTEN_KEEPALIVE CallResult* TamzilBuildPatchFrom(const std::uint8_t* exits,
                                                      const std::uint8_t* source,
                                                      std::size_t sourceSize) {
  if (g_romImage.empty()) return Refused("No ROM is open");
  const RoomHeaders headers = EditedHeaders(exits);
  if (source == nullptr) {
    const std::size_t start = std::min(g_romTable.romStart, g_romImage.size());
    RomImage headerless(g_romImage.begin() + static_cast<std::ptrdiff_t>(start), g_romImage.end());
    const RomImage newRom = BuildNewRomImage(headerless, 0, headers);
    const PatchBytes bps =
        MakeBpsPatch(headerless.data(), headerless.size(), newRom.data(), newRom.size());
    return Result(true, bps.data(), bps.size());
  }
  const RomImage newRom = BuildNewRomImage(g_romImage, g_romTable.romStart, headers);
  const PatchBytes bps = MakeBpsPatch(source, sourceSize, newRom.data(), newRom.size());
  return Result(true, bps.data(), bps.size());
}

// The new ROM's name for the ROM file `name`, as the command line names it, or with `patch` its
// patch's.
EMSCRIPTEN_KEEPALIVE CallResult* TamzilNewFileName(const char* name, int patch) {
  return Accepted(patch ? MakePatchFilename(name, false) : MakeNewRomFilename(name, false));
}

EMSCRIPTEN_KEEPALIVE void TamzilFreeResult(CallResult* result) { delete result; }

}  // extern "C"
