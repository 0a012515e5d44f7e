// Test fixtures, written without the tool's own code so that they can catch its faults.
#include "tests/fixtures.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "tools/sample_rom.h"

namespace {

// Builds test ROMs and works out, from the raw bytes, what an export or a rebuild of them has to
// give. The pointer table leads to each room's 14 header bytes, which then feed the expected text
// and the expected new image. Offsets are relative to romStart, 0 or 0x200, so a caller passes the
// same romStart to each call on one image.
Bytes BehindCopierHeader(Bytes image, bool copierHeader) {
  if (copierHeader) image.insert(image.begin(), 0x200, 0x00);
  return image;
}

}  // namespace

Bytes SampleRom(std::uint64_t seed, std::size_t size, bool copierHeader) {
  return BehindCopierHeader(MakeSampleRom(seed, size), copierHeader);
}

Bytes ProbeRom(std::uint64_t seed, std::size_t size, bool copierHeader) {
  return BehindCopierHeader(MakeProbeRom(seed, size), copierHeader);
}

std::uint16_t PointerOf(const Bytes& image, std::size_t room, std::size_t romStart) {
  const std::size_t at = romStart + kTableAt + 2 * room;
  // The low byte comes first: room 2's pointer is at 0x27506, and the bytes 1C 80 there give
  // 0x801C. An image that ends before the entry makes at() throw.
  return static_cast<std::uint16_t>(image.at(at) | image.at(at + 1) << 8);
}

void SetPointer(Bytes& image, std::size_t room, std::uint16_t pointer, std::size_t romStart) {
  const std::size_t at = romStart + kTableAt + 2 * room;
  image.at(at) = static_cast<std::uint8_t>(pointer);
  image.at(at + 1) = static_cast<std::uint8_t>(pointer >> 8);
}

std::size_t HeadersEnd(const Bytes& image, std::size_t romStart) {
  std::size_t end = 0;
  for (std::size_t room = 0; room < 320; ++room) {
    // Adding 0x18000 turns a pointer into a ROM offset, so 0x8000 becomes 0x20000. The maximum is
    // needed because pointers need not ascend with the room number.
    end = std::max(end, romStart + PointerOf(image, room, romStart) + 0x18000 + 14);
  }
  return end;
}

RoomHeaders HeadersAtPointers(const Bytes& image, std::size_t romStart) {
  RoomHeaders headers{};
  for (std::size_t room = 0; room < 320; ++room) {
    const std::size_t at = romStart + PointerOf(image, room, romStart) + 0x18000;
    for (std::size_t k = 0; k < 14; ++k) headers[room][k] = image.at(at + k);
  }
  return headers;
}

std::string ExpectedExportText(const RoomHeaders& headers) {
  std::string text =
      "//RoomNr:Hole/Warp-Plane,Staircase1-Plane,Staircase2-Plane,Staircase3/Door1-Plane,"
      "Staircase4/Door2-Plane\n";
  for (std::size_t room = 0; room < 320; ++room) {
    const RoomHeader& h = headers[room];
    char line[64];
    // Byte 7 packs four planes, lowest bits first: 0xE4 gives 0, 1, 2 and 3. The fifth plane is in
    // byte 8.
    std::snprintf(line, sizeof line, "%zu:%d-%d,%d-%d,%d-%d,%d-%d,%d-%d\n", room, h[9], h[7] & 3,
                  h[10], (h[7] >> 2) & 3, h[11], (h[7] >> 4) & 3, h[12], h[7] >> 6, h[13],
                  h[8] & 3);
    text += line;
  }
  return text;
}

Bytes ExpectedNewRom(const Bytes& source, const RoomHeaders& headers, std::size_t romStart) {
  const std::size_t blockEnd = romStart + kBlockAt + 320 * 14;
  std::size_t size = std::max(source.size(), blockEnd);
  // A copier-header image ends on a whole 32 KiB bank behind its 512 bytes.
  if (romStart != 0) size = romStart + (size - romStart + 0x7FFF) / 0x8000 * 0x8000;
  // Filling first leaves 0xFF both between a short source and the block and in the padding.
  Bytes image(size, 0xFF);
  std::copy(source.begin(), source.end(), image.begin());
  // 0x3F * 0x8000 is 0x1F8000, the block's offset. This must follow the copy, which would
  // overwrite it.
  image[romStart + 0xB5E7] = 0x3F;
  for (std::size_t room = 0; room < 320; ++room) {
    SetPointer(image, room, static_cast<std::uint16_t>(0x8000 + 14 * room), romStart);
    for (std::size_t k = 0; k < 14; ++k) {
      image[romStart + kBlockAt + 14 * room + k] = headers[room][k];
    }
  }
  return image;
}

std::string ReplaceRoomLine(const std::string& text, std::size_t room, const std::string& line) {
  // The leading line feed keeps room 5 from matching inside "15:", and room 0 has one too, after
  // the heading line.
  const std::string prefix = "\n" + std::to_string(room) + ":";
  const std::size_t start = text.find(prefix);
  if (start == std::string::npos)
    throw std::logic_error("no line for room " + std::to_string(room));
  const std::size_t end = text.find('\n', start + 1);
  return text.substr(0, start + 1) + line + text.substr(end);
}
