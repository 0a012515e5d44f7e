// Fuzzes the RoomHeaders.txt reader: any bytes are refused with a line or accepted, the same
// however they are cut into pieces, and an accepted text's rows survive an export and a second
// read unchanged.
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
