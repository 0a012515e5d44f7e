// Fuzzes the new ROM image builder on every image the reader accepts: the result has the new
// layout and keeps every other byte of the source.
#include <algorithm>
#include <cstdlib>

#include "fuzz/fuzz_rom_image.h"
#include "rom/new_rom_image.h"
#include "rom/room_header_table.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static std::vector<std::uint8_t> source;
  MakeRomImageFromFuzzInput(data, size, source);
  const RoomHeaderTableResult result = ReadRoomHeaderTable(source.data(), source.size());
  if (!result.ok) return 0;
  const std::size_t romStart = result.table.romStart;
  // The buffers are kept from run to run, so that the runs stay fast.
  static RomImage buffer;
  buffer.reserve(NewRomImageSize(source.size(), romStart));
  buffer.resize(source.size());
  std::copy(source.begin(), source.end(), buffer.begin());
  const RomImage image = BuildNewRomImage(std::move(buffer), romStart, result.table.headers);

  const std::size_t block = romStart + kNewHeaderBlockOffset;
  static std::vector<std::uint8_t> expected;
  expected = source;
  if (expected.size() < block + kNewHeaderBlockSize) {
    expected.resize(std::max(expected.size(), block), kFillByte);
    expected.resize(block + kNewHeaderBlockSize);
  }
  if (romStart != 0) {
    // Behind a copier header the file is padded to whole banks.
    const std::size_t banks = (expected.size() - romStart + kRomSizeGranule - 1) / kRomSizeGranule;
    expected.resize(romStart + banks * kRomSizeGranule, kFillByte);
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
  if (image.size() != expected.size() ||
      !std::equal(image.begin(), image.end(), expected.begin())) {
    std::abort();
  }
  return 0;
}
