// Building the new ROM image for sources of every size, behind a copier header too.
#include <gtest/gtest.h>

#include "rom/room_header_table.h"
#include "tests/fixtures.h"

namespace {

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
  headers[319][0] = 0x99;

  const Bytes image = Build(source, romStart, headers);
  const Bytes expected = ExpectedNewRom(source, headers, romStart);
  ASSERT_EQ(image.size(), expected.size());
  EXPECT_TRUE(image == expected) << "the images differ";
}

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

TEST(BuildNewRomImage, IsSafeForSourcesTooShortToBeARom) {
  const RoomHeaders headers{};
  for (std::size_t size : {0, 1, 0xB5E7, 0x27502}) {
    const Bytes source(size, 0x11);
    EXPECT_TRUE(Build(source, 0, headers) == ExpectedNewRom(source, headers)) << "size " << size;
  }
}

}  // namespace
