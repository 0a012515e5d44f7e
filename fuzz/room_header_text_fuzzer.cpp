// Fuzzes the RoomHeaders.txt reader: any bytes are refused with a line or accepted, and an
// accepted text's rows survive an export and a second read unchanged.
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const RoomHeaders base = BaseRows();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const RoomHeaderTextResult result = ParseRoomHeaderText(text, base);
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
