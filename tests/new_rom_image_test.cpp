// Building the new ROM image for sources of every size, behind a copier header too.
#include "rom/new_rom_image.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "tests/fixtures.h"

namespace {

// Runs BuildNewRomImage on generated sources and compares each result byte for byte with the image
// that ExpectedNewRom lays out on its own. The headers are read at the source's pointers,
// sometimes edited, and given to both sides. Further tests pin the final size and padding, and
// sources too short to hold a pointer table. This helper converts between Bytes and RomImage, so
// the tests can work on Bytes alone.
Bytes Build(const Bytes& source, std::size_t romStart, const RoomHeaders& headers) {
  const RomImage image =
      BuildNewRomImage(RomImage(source.begin(), source.end()), romStart, headers);
  return Bytes(image.begin(), image.end());
}

struct SourceSize {
  const char* name;
  std::size_t size;
  bool copierHeader;
};

void PrintTo(const SourceSize& param, std::ostream* out) { *out << param.name; }

class BuildNewRomImageForSize : public ::testing::TestWithParam<SourceSize> {};

TEST_P(BuildNewRomImageForSize, LaysOutTheNewRom) {
  const SourceSize& param = GetParam();
  const std::size_t romStart = param.copierHeader ? 0x200 : 0;
  Bytes source = SampleRom(31, param.size, param.copierHeader);
  RoomHeaders headers = HeadersAtPointers(source, romStart);
  headers[5][9] = 0x42;  // an edited exit
  // Room 319 is the last, so a block written one room short would differ here.
  headers[319][0] = 0x99;

  const Bytes image = Build(source, romStart, headers);
  const Bytes expected = ExpectedNewRom(source, headers, romStart);
  // Sizes come first, as a mismatch makes the next check pointless. That one compares inside
  // EXPECT_TRUE so that a failure does not print megabytes of bytes.
  ASSERT_EQ(image.size(), expected.size());
  EXPECT_TRUE(image == expected) << "the images differ";
}

// The block spans 0x1F8000 to 0x1F9180, and the sizes fall before it, on both of its edges, inside
// it and beyond it.
INSTANTIATE_TEST_SUITE_P(Sizes, BuildNewRomImageForSize,
                         ::testing::Values(SourceSize{"OneMiB", 0x100000, false},
                                           SourceSize{"EndsAtTheBlock", 0x1F8000, false},
                                           SourceSize{"EndsInsideTheBlock", 0x1F8000 + 1000, false},
                                           SourceSize{"EndsAtTheBlockEnd", 0x1F8000 + 320 * 14,
                                                      false},
                                           SourceSize{"TwoMiB", 0x200000, false},
                                           SourceSize{"ThreeMiB", 0x300000, false},
                                           SourceSize{"OneMiBBehindACopierHeader", 0x100000, true},
                                           SourceSize{"TwoMiBBehindACopierHeader", 0x200000, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Emulators and flash carts strip a copier header only from a file 0x200 bytes longer than whole
// 32 KiB banks; without one, the new ROM ends right behind the header block.
TEST(BuildNewRomImage, EndsOnAWholeBankBehindACopierHeader) {
  struct Case {
    // Counts the ROM alone. SampleRom puts the 0x200 header bytes in front of it.
    std::size_t sourceSize;
    bool copierHeader;
    std::size_t newSize;
  };
  // The block ends at 0x1F9180. Behind a copier header that rounds up to 0x200000, and the 0x200
  // is added on top.
  const Case cases[] = {
      {0x100000, false, 0x1F9180},        {0x100000, true, 0x200 + 0x200000},
      {0x1F8000, true, 0x200 + 0x200000}, {0x200000, true, 0x200 + 0x200000},
      {0x300000, true, 0x200 + 0x300000}, {0x300000, false, 0x300000},
  };
  for (const Case& c : cases) {
    const std::size_t romStart = c.copierHeader ? 0x200 : 0;
    const Bytes source = SampleRom(32, c.sourceSize, c.copierHeader);
    const Bytes image = Build(source, romStart, HeadersAtPointers(source, romStart));
    ASSERT_EQ(image.size(), c.newSize) << c.sourceSize << (c.copierHeader ? " with" : " without");
    EXPECT_EQ(NewRomImageSize(source.size(), romStart), c.newSize);
    const std::size_t blockEnd = romStart + kBlockAt + 320 * 14;
    // With a 0x300000 source nothing is padded, so the range is empty and the check passes.
    const std::size_t padFrom = std::max(source.size(), blockEnd);
    EXPECT_TRUE(std::all_of(image.begin() + static_cast<std::ptrdiff_t>(padFrom), image.end(),
                            [](std::uint8_t b) { return b == 0xFF; }))
        << "the padding is not 0xFF";
  }
}

TEST(BuildNewRomImage, IsSafeForSourcesTooShortToBeARom) {
  // All zero, because HeadersAtPointers would throw on sources this short.
  const RoomHeaders headers{};
  // 0xB5E7 bytes end just before the bank byte, and 0x27502 just before the pointer table.
  for (std::size_t size : {0, 1, 0xB5E7, 0x27502}) {
    const Bytes source(size, 0x11);
    EXPECT_TRUE(Build(source, 0, headers) == ExpectedNewRom(source, headers)) << "size " << size;
  }
}

}  // namespace
