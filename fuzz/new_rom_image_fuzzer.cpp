// Fuzzes the new ROM image builder on every image the reader accepts: the result has the new
// layout and keeps every other byte of the source.
#include <algorithm>
#include <cstdlib>

#include "fuzz/fuzz_rom_image.h"
#include "rom/room_header_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::vector<std::uint8_t> source;
  MakeRomImageFromFuzzInput(data, size, source);
  const RoomHeaderTableResult result = ReadRoomHeaderTable(source.data(), source.size());
  if (!result.ok) return 0;
  const std::size_t romStart = result.table.romStart;
  const RomImage image =
      BuildNewRomImage(RomImage(source.begin(), source.end()), romStart, result.table.headers);

  // The expected image, made by whole-range operations so that each run stays fast.
  const std::size_t block = romStart + kNewHeaderBlockOffset;
  RomImage expected(source.begin(), source.end());
  if (expected.size() < block + kNewHeaderBlockSize) {
    expected.resize(std::max(expected.size(), block), kFillByte);
    expected.resize(block + kNewHeaderBlockSize);
  }
  expected[romStart + kBankByteOffset] = kNewHeaderBank;
  for (std::size_t room = 0; room < kRoomCount; ++room) {
    const std::size_t pointer = kNewFirstPointer + kRoomHeaderSize * room;
    expected[romStart + kPointerTableOffset + 2 * room] = static_cast<std::uint8_t>(pointer);
    expected[romStart + kPointerTableOffset + 2 * room + 1] =
        static_cast<std::uint8_t>(pointer >> 8);
    std::copy(result.table.headers[room].begin(), result.table.headers[room].end(),
              expected.begin() + static_cast<std::ptrdiff_t>(block + kRoomHeaderSize * room));
  }
  if (image != expected) std::abort();
  return 0;
}
