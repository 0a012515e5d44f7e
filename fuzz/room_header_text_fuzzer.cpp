// Fuzzes the RoomHeaders.txt reader: any bytes are refused with a line or accepted, the same
// however they are cut into pieces, and an accepted text's rows survive an export and a second
// read unchanged. The reader of one line, which the page's paste uses, agrees with it on every
// line of an accepted text, and on any line gives a room and exits in range or a reason.
#include <cstdlib>
#include <string_view>

#include "text/room_header_text.h"

namespace {

RoomHeaders BaseRows() {
  RoomHeaders rows{};
  for (std::size_t room = 0; room < kRoomCount; ++room) {
    for (std::size_t k = 0; k < kRoomHeaderSize; ++k) {
      rows[room][k] = static_cast<std::uint8_t>(room * 31 + k * 7 + 0xA5);
    }
  }
  return rows;
}

// Reads `text` in pieces of 0 to 15 bytes whose lengths the text's own bytes choose, so that
// the fuzzer steers the cuts along with the content. Every piece is offered, even after the
// reader has said stop, which must then hold.
RoomHeaderTextResult ReadInPieces(std::string_view text, const RoomHeaders& rows) {
  RoomHeaderTextReader reader;
  bool stopped = false;
  const auto feed = [&](std::string_view piece) {
    const bool more = ReadRoomHeaderTextPiece(reader, piece);
    if (stopped && more) std::abort();
    stopped = stopped || !more;
  };
  for (std::size_t at = 0, chooser = 0; at < text.size(); ++chooser) {
    std::size_t length = static_cast<unsigned char>(text[chooser % text.size()]) % 16;
    feed(text.substr(at, length));
    // A byte follows an empty piece, so that the cuts always move on.
    if (length == 0) {
      length = 1;
      feed(text.substr(at, length));
    }
    at += length;
  }
  const RoomHeaderTextResult result = FinishRoomHeaderText(reader, rows);
  if (stopped && result.ok) std::abort();
  return result;
}

// Reads every line of `text` on its own, in either base. Any line gives a room and exits in range,
// or a reason; with `accepted`, the rows that the whole text gave, each line of it must be blank,
// a comment, or the data line of the next room with its exits.
void ReadEachLine(std::string_view text, const RoomHeaders* accepted) {
  if (accepted != nullptr) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    if (!text.empty() && text.back() == '\x1A') text.remove_suffix(1);
  }
  std::size_t room = 0;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    for (const bool hexadecimal : {false, true}) {
      const RoomHeaderLineResult read = ParseRoomHeaderLine(line, hexadecimal);
      if (read.ok != read.description.empty()) std::abort();
      if (read.ok && read.data && read.room >= kRoomCount) std::abort();
      for (const RoomExit& exit : read.exits) {
        if (exit.value > kLargestExitValue || exit.plane > kLargestExitPlane) std::abort();
      }
      if (accepted == nullptr || (read.ok && !read.data)) continue;
      if (!read.ok || read.room != room) std::abort();
      for (std::size_t exit = 0; exit < kExitCount; ++exit) {
        const RoomExit held = ReadRoomExit((*accepted)[room], exit);
        if (held.value != read.exits[exit].value || held.plane != read.exits[exit].plane)
          std::abort();
      }
    }
    if (accepted != nullptr) {
      const RoomHeaderLineResult read = ParseRoomHeaderLine(line);
      if (read.data) ++room;
    }
  }
  if (accepted != nullptr && room != kRoomCount) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const RoomHeaders base = BaseRows();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const RoomHeaderTextResult result = ParseRoomHeaderText(text, base);
  const RoomHeaderTextResult pieces = ReadInPieces(text, base);
  if (pieces.ok != result.ok || pieces.line != result.line ||
      pieces.description != result.description || pieces.headers != result.headers) {
    std::abort();
  }
  ReadEachLine(text, result.ok ? &result.headers : nullptr);
  if (!result.ok) {
    if (result.line == 0 || result.line > size + 1 || result.description.empty()) std::abort();
    return 0;
  }
  for (std::size_t room = 0; room < kRoomCount; ++room) {
    for (std::size_t k = 0; k < kExitPlanesByte; ++k) {
      if (result.headers[room][k] != base[room][k]) std::abort();
    }
    if ((result.headers[room][kLastExitPlaneByte] & 0xFC) !=
        (base[room][kLastExitPlaneByte] & 0xFC)) {
      std::abort();
    }
  }
  const RoomHeaderTextResult again =
      ParseRoomHeaderText(FormatRoomHeaderText(result.headers), base);
  if (!again.ok || again.headers != result.headers) std::abort();
  return 0;
}
