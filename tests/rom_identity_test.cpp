// The ROM's identity: a copier header in front of it, an original or a rebuilt ROM, its title.
#include "rom/rom_identity.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>

#include "tests/fixtures.h"

namespace {

// A file, where the ROM starts in it, and where it starts as a rebuilt ROM, if it is one.
struct IdentityCase {
  const char* name;
  // A function, so that each image of a MiB or more is built only when its case runs.
  std::function<Bytes()> file;
  // What FindRomStart must give. For a rebuilt ROM behind a copier header that is 0, and only
  // rebuiltStart holds 0x200.
  std::size_t romStart;
  std::optional<std::size_t> rebuiltStart;
};

// The same romStart serves reading and laying out. With a wrong one, the pointers would be read
// 0x200 bytes off.
Bytes RebuiltFrom(const Bytes& source, std::size_t romStart) {
  return ExpectedNewRom(source, HeadersAtPointers(source, romStart), romStart);
}

TEST(RomIdentity, TellsACopierHeaderAndARebuiltRom) {
  const IdentityCase cases[] = {
      {"Original", [] { return SampleRom(61); }, 0, std::nullopt},
      {"OriginalBehindACopierHeader", [] { return SampleRom(61, 0x100000, true); }, 0x200,
       std::nullopt},
      {"Rebuilt", [] { return RebuiltFrom(SampleRom(62), 0); }, 0, 0},
      {"RebuiltBehindACopierHeader",
       [] { return RebuiltFrom(SampleRom(62, 0x100000, true), 0x200); }, 0, 0x200},
      {"RebuiltCutBeforeItsBlockEnds",
       [] {
         Bytes file = RebuiltFrom(SampleRom(63), 0);
         // Leaves 0x1F917F bytes, so room 319's header lacks its last byte and the file no longer
         // counts as rebuilt.
         file.resize(file.size() - 1);
         return file;
       },
       0, std::nullopt},
  };
  for (const IdentityCase& c : cases) {
    const Bytes file = c.file();
    EXPECT_EQ(FindRomStart(file.data(), file.size(), file.size()), c.romStart) << c.name;
    EXPECT_EQ(FindRebuiltRomStart(file.data(), file.size(), file.size()), c.rebuiltStart) << c.name;
  }
}

TEST(ReadInternalTitle, GivesPrintableAsciiOnly) {
  struct Case {
    const char* name;
    // The title field is 21 bytes. The row with a NUL passes that length explicitly, as the string
    // would otherwise end there.
    std::string bytes;
    std::size_t romStart;
    const char* expected;
  };
  const Case cases[] = {
      {"Padded", "SAMPLE DUNGEON ROM   ", 0, "SAMPLE DUNGEON ROM"},
      {"Full", "ABCDEFGHIJKLMNOPQRSTU", 0, "ABCDEFGHIJKLMNOPQRSTU"},
      {"BehindACopierHeader", "MOSSY KEEP           ", 0x200, "MOSSY KEEP"},
      {"Blank", std::string(21, ' '), 0, ""},
      {"NotAscii", std::string("MOSSY\xB6\xDE              ", 21), 0, ""},
      {"ControlByte", std::string("MOSSY\0               ", 21), 0, ""},
  };
  for (const Case& c : cases) {
    Bytes image(0x10000, 0);
    // The title lies at 0x7FC0, or at 0x81C0 behind a copier header.
    std::copy(c.bytes.begin(), c.bytes.end(), image.begin() + c.romStart + 0x7FC0);
    // Trailing spaces are dropped, but one unprintable byte empties the whole title instead of
    // just shortening it.
    EXPECT_EQ(ReadInternalTitle(image.data(), image.size(), c.romStart), c.expected) << c.name;
  }
  // One byte short of a full title, so even printable letters give nothing.
  const Bytes shortImage(0x7FC0 + 20, 'A');
  EXPECT_EQ(ReadInternalTitle(shortImage.data(), shortImage.size(), 0), "");
}

}  // namespace
