// End to end: the rebuild of the new ROM, where it goes, and the failures that must lose nothing.
#include <gtest/gtest.h>

#include "tests/end_to_end_fixture.h"

namespace {

const char kEditedRoom5[] = "5:200-1,201-2,202-3,203-0,204-2";

// What the rebuild must store for the edited room 5, its byte 8 bits 2 to 7 kept.
void ApplyRoom5Edit(RoomHeader& header) {
  header[7] = 1 | 2 << 2 | 3 << 4 | 0 << 6;
  header[8] = static_cast<std::uint8_t>((header[8] & 0xFC) | 2);
  for (std::size_t k = 0; k < 5; ++k) header[9 + k] = static_cast<std::uint8_t>(200 + k);
}

// A sample source whose room 5 has upper bits set in byte 8.
Bytes SourceWithRoom5Bits(std::uint64_t seed, std::size_t size, bool copierHeader = false) {
  Bytes image = SampleRom(seed, size, copierHeader);
  const std::size_t romStart = copierHeader ? 0x200 : 0;
  image[romStart + PointerOf(image, 5, romStart) + 0x18000 + 8] = 0xB5;
  return image;
}

struct SourceSize {
  const char* name;
  std::size_t size;
  bool copierHeader;
};

void PrintTo(const SourceSize& param, std::ostream* out) { *out << param.name; }

class EndToEndRebuild : public EndToEnd, public ::testing::WithParamInterface<SourceSize> {};

TEST_P(EndToEndRebuild, WritesTheNewRomWithTheEditedExits) {
  const std::size_t romStart = GetParam().copierHeader ? 0x200 : 0;
  const Bytes source = SourceWithRoom5Bits(41, GetParam().size, GetParam().copierHeader);
  WriteSource("game.sfc", source);
  Export();
  WriteText(dir_ / "RoomHeaders.txt",
            ReplaceRoomLine(ReadText(dir_ / "RoomHeaders.txt"), 5, kEditedRoom5));

  const ToolRun run = Run({"game.sfc"});
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.status, 0);
  RoomHeaders headers = HeadersAtPointers(source, romStart);
  ApplyRoom5Edit(headers[5]);
  const Bytes expected = ExpectedNewRom(source, headers, romStart);
  const Bytes written = ReadBytes(dir_ / "_game.sfc");
  // Room 5's plane byte in the new block: the edited plane, and bits 2 to 7 as the source had them.
  EXPECT_EQ(written.at(romStart + kBlockAt + 5 * 14 + 8), 0xB6);
  EXPECT_EQ(written.size(), expected.size());
  EXPECT_TRUE(written == expected) << "the new ROM differs from its expected layout";
  EXPECT_EQ(Listing(), (Names{"RoomHeaders.txt", "_game.sfc", "game.sfc"}));
}

INSTANTIATE_TEST_SUITE_P(Sizes, EndToEndRebuild,
                         ::testing::Values(SourceSize{"OneMiB", 0x100000, false},
                                           SourceSize{"EndsAtTheBlock", 0x1F8000, false},
                                           SourceSize{"EndsInsideTheBlock", 0x1F8000 + 1000, false},
                                           SourceSize{"TwoMiB", 0x200000, false},
                                           SourceSize{"ThreeMiB", 0x300000, false},
                                           SourceSize{"CopierHeader", 0x100000, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// The game reads 14 bytes at each room's pointer: after an unedited round trip every room finds
// at its new pointer in bank 0x3F the bytes it found at its old pointer in bank 4.
TEST_F(EndToEnd, UneditedRebuildGivesEveryRoomTheSameHeader) {
  const Bytes source = SampleRom(42);
  WriteSource("game.sfc", source);
  Export();
  ASSERT_EQ(Run({"game.sfc"}).status, 0);
  const Bytes rebuilt = ReadBytes(dir_ / "_game.sfc");
  ASSERT_EQ(rebuilt.at(0xB5E7), 0x3F);
  for (std::size_t room = 0; room < 320; ++room) {
    const std::size_t oldAt = PointerOf(source, room) + 0x18000;
    const std::size_t newAt = 0x3F * 0x8000 + PointerOf(rebuilt, room) - 0x8000;
    EXPECT_TRUE(
        std::equal(source.begin() + oldAt, source.begin() + oldAt + 14, rebuilt.begin() + newAt))
        << "room " << room;
  }
}

TEST_F(EndToEnd, RebuildWritesTheNewRomBesideTheSource) {
  WriteSource("roms/a.sfc", SampleRom(43));
  Export("roms/a.sfc");
  EXPECT_EQ(Run({"roms/a.sfc"}).status, 0);
  EXPECT_EQ(ListDirectory(dir_ / "roms"), (Names{"_a.sfc", "a.sfc"}));
  EXPECT_EQ(Listing(), (Names{"RoomHeaders.txt", "roms"}));
}

TEST_F(EndToEnd, EveryCommandLineButTheExportRebuildsFromTheLastArgument) {
  const Bytes source = SampleRom(44);
  WriteSource("game.sfc", source);
  Export();
  const Bytes expected = ExpectedNewRom(source, HeadersAtPointers(source));
  for (const Names& args : {Names{"-EXPORT", "game.sfc"}, Names{"x", "game.sfc"}}) {
    fs::remove(dir_ / "_game.sfc");
    const ToolRun run = Run(args);
    EXPECT_EQ(run.output, "") << args[0];
    EXPECT_EQ(run.status, 0) << args[0];
    EXPECT_TRUE(ReadBytes(dir_ / "_game.sfc") == expected) << args[0];
  }
  const ToolRun run = Run({"-export", "game.sfc", "extra"});
  EXPECT_EQ(run.output, "Could not open ROM file extra\n");
  EXPECT_EQ(run.status, 1);
}

// A source name of the longest length a directory entry may have leaves no room for the "_".
TEST_F(EndToEnd, RebuildThatCannotCreateTheNewRomFails) {
  const std::string name(255, 'r');
  WriteSource(name, SampleRom(47));
  Export(name);
  const ToolRun run = Run({name});
  EXPECT_EQ(run.output, "Could not open new ROM file _" + name + "\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(Listing(), (Names{"RoomHeaders.txt", name}));
}

// A rebuilt ROM, with or without a copier header, is refused in both modes, and a third line says
// what to do. (Behind a copier header the entry shown is whatever lies where the table would be.)
TEST_F(EndToEnd, RebuiltRomIsRefusedAsASource) {
  for (const bool copierHeader : {false, true}) {
    WriteSource("game.sfc", SampleRom(45, 0x100000, copierHeader));
    Export();
    ASSERT_EQ(Run({"game.sfc"}).status, 0);
    const Bytes rebuilt = ReadBytes(dir_ / "_game.sfc");
    // The table as found, behind the copier header where there is one.
    const std::string wrongRom = std::string(kWrongRomLine) + "File pointer: " +
                                 std::to_string(161026 + (copierHeader ? 0x200 : 0)) +
                                 " RoomHeaderPointers[0]: 32768\n";
    const std::string expected =
        wrongRom + "This ROM has already been rebuilt: rebuild from the original ROM\n";
    for (const std::vector<std::string>& args : {std::vector<std::string>{"-export", "_game.sfc"},
                                                 std::vector<std::string>{"_game.sfc"}}) {
      const ToolRun run = Run(args);
      EXPECT_EQ(run.output, expected) << copierHeader;
      EXPECT_EQ(run.status, 1);
    }
    if (TestingWindowsBuild()) continue;
    // Through a pipe it is judged as the file is: only a whole header block makes it rebuilt.
    const auto piped = [&](std::size_t bytes) {
      return RunTamzil(dir_, {"-export", "/dev/stdin"},
                       "sh -c 'head -c " + std::to_string(bytes) + " _game.sfc | \"$0\" \"$@\"' ");
    };
    const ToolRun whole = piped(rebuilt.size());
    EXPECT_EQ(whole.output, expected) << copierHeader;
    EXPECT_EQ(whole.status, 1);
    const std::size_t blockEnd = (copierHeader ? 0x200 : 0) + kBlockAt + 320 * 14;
    WriteBytes(dir_ / "cut.sfc", Bytes(rebuilt.begin(), rebuilt.begin() + blockEnd - 1));
    const ToolRun cutFile = Run({"-export", "cut.sfc"});
    const ToolRun cutStream = piped(blockEnd - 1);
    // Cut short, the table is no longer found behind the copier header either.
    EXPECT_EQ(cutFile.output,
              copierHeader
                  ? std::string(kWrongRomLine) + "File pointer: 161026 RoomHeaderPointers[0]: " +
                        std::to_string(rebuilt[kTableAt] | (rebuilt[kTableAt + 1] << 8)) + "\n"
                  : wrongRom);
    EXPECT_EQ(cutStream.output, cutFile.output) << copierHeader;
    EXPECT_EQ(cutStream.status, 1);
    fs::remove(dir_ / "cut.sfc");
  }
}

// ---- Failures: a message, status 1, the older new ROM kept and no temporary left ----

struct RebuildFailure {
  const char* name;
  void (*prepare)(const fs::path& dir);  // runs after the export and the older build
  std::string output;
};

void PrintTo(const RebuildFailure& param, std::ostream* out) { *out << param.name; }

class EndToEndRebuildFailure : public EndToEnd,
                               public ::testing::WithParamInterface<RebuildFailure> {};

TEST_P(EndToEndRebuildFailure, KeepsTheOlderNewRom) {
  WriteSource("game.sfc", SampleRom(46));
  Export();
  ASSERT_EQ(Run({"game.sfc"}).status, 0);
  GetParam().prepare(dir_);
  const Names before = Listing();
  const Bytes older =
      fs::is_regular_file(dir_ / "_game.sfc") ? ReadBytes(dir_ / "_game.sfc") : Bytes();

  const ToolRun run = Run({"game.sfc"});
  EXPECT_EQ(run.output, GetParam().output);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(Listing(), before);
  if (fs::is_regular_file(dir_ / "_game.sfc")) {
    EXPECT_TRUE(ReadBytes(dir_ / "_game.sfc") == older) << "the older new ROM was changed";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Failures, EndToEndRebuildFailure,
    ::testing::Values(
        RebuildFailure{
            "RoomHeadersMissing", [](const fs::path& dir) { fs::remove(dir / "RoomHeaders.txt"); },
            "Could not open RoomHeaders.txt\n"
            "You should export your old headers first with: Tamzil.exe -export ROMname\n"},
        RebuildFailure{"RoomHeadersRefused",
                       [](const fs::path& dir) {
                         WriteText(dir / "RoomHeaders.txt",
                                   ReplaceRoomLine(ReadText(dir / "RoomHeaders.txt"), 7,
                                                   "7:256-0,0-0,0-0,0-0,0-0"));
                       },
                       "RoomHeaders.txt:9: Hole/Warp value 256 is out of range 0-255\n"},
        RebuildFailure{"NewNameTakenByADirectory",
                       [](const fs::path& dir) {
                         fs::remove(dir / "_game.sfc");
                         fs::create_directory(dir / "_game.sfc");
                         WriteText(dir / "_game.sfc" / "kept", "kept");
                       },
                       "Could not open new ROM file _game.sfc\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
