// Fuzzes the ROM table reader on arbitrary images: it never reads out of bounds, every accepted
// row is the 14 bytes at its room's pointer, and an accepted image's export always reads back.
// Opening rebuilt ROMs changes the answer for those alone: the refusals that name one.
#include <algorithm>
#include <cstdlib>
#include <string>

#include "fuzz/fuzz_rom_image.h"
#include "rom/room_header_table.h"
#include "text/room_header_text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::vector<std::uint8_t> image;
  MakeRomImageFromFuzzInput(data, size, image);
  const RoomHeaderTableResult result = ReadRoomHeaderTable(image.data(), image.size());
  const RoomHeaderTableResult opened =
      ReadRoomHeaderTable(image.data(), image.size(), RebuiltRoms::kOpen);
  const bool namedRebuilt =
      !result.ok && result.failure.find("already been rebuilt") != std::string::npos;
  if (namedRebuilt
          ? !(opened.ok && opened.table.rebuilt)
          : opened.ok != result.ok || opened.failure != result.failure || opened.table.rebuilt) {
    std::abort();
  }
  if (!result.ok) {
    if (result.failure.empty()) std::abort();
    return 0;
  }
  const RoomHeaderTable& table = result.table;
  for (std::size_t room = 0; room < kRoomCount; ++room) {
    const std::size_t at = table.romStart +
                           ReadWord(image.data(), table.romStart + kPointerTableOffset + 2 * room) +
                           kBank4FileOffset;
    if (!std::equal(table.headers[room].begin(), table.headers[room].end(), image.begin() + at)) {
      std::abort();
    }
  }
  const RoomHeaderTextResult text = ParseRoomHeaderText(FormatRoomHeaderText(table.headers), {});
  RoomHeaders shown = table.headers;
  for (RoomHeader& row : shown) {
    std::fill(row.begin(), row.begin() + kExitPlanesByte, 0);
    row[kLastExitPlaneByte] &= 3;
  }
  if (!text.ok || text.headers != shown) std::abort();
  return 0;
}
