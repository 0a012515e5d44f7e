// Fuzzes the new ROM image builder on every image the reader accepts: the result is, byte for
// byte, the new ROM that the tests' fixture, written without the tool's code, expects of it.
#include <algorithm>
#include <cstdlib>

#include "fuzz/fuzz_rom_image.h"
#include "rom/new_rom_image.h"
#include "rom/room_header_table.h"
#include "tests/fixtures.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Bytes source;
  MakeRomImageFromFuzzInput(data, size, source);
  const RoomHeaderTableResult result = ReadRoomHeaderTable(source.data(), source.size());
  if (!result.ok) return 0;
  const std::size_t romStart = result.table.romStart;
  // The buffer is reserved as the tool reserves it, so that the build runs as it does there.
  RomImage buffer;
  buffer.reserve(NewRomImageSize(source.size(), romStart));
  buffer.assign(source.begin(), source.end());
  const RomImage image = BuildNewRomImage(std::move(buffer), romStart, result.table.headers);

  const Bytes expected = ExpectedNewRom(source, result.table.headers, romStart);
  if (image.size() != expected.size() ||
      !std::equal(image.begin(), image.end(), expected.begin())) {
    std::abort();
  }
  return 0;
}
