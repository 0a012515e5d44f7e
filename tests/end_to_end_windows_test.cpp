// End to end: what Windows users meet, file names beyond ASCII, wildcards and a target held open.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "tests/end_to_end_fixture.h"

namespace {

TEST_F(EndToEnd, FileNamesBeyondAsciiWorkInBothModes) {
  const std::string name = "R\xC3\xA4ume \xC3\xBC.sfc";  // "Räume ü.sfc" in UTF-8
  const Bytes source = SampleRom(51);
  WriteSource(name, source);
  Export(name);
  EXPECT_EQ(ReadText(dir_ / "RoomHeaders.txt"), ExpectedExportText(HeadersAtPointers(source)));
  const ToolRun run = Run({name});
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(ReadBytes(dir_ / ("_" + name)) == ExpectedNewRom(source, HeadersAtPointers(source)));

  const ToolRun missing = Run({"-export", "R\xC3\xA4ume x.sfc"});
  EXPECT_EQ(missing.output, "Could not open ROM file R\xC3\xA4ume x.sfc\n");
  EXPECT_EQ(missing.status, 1);
}

// POSIX shells expand wildcards before the tool starts; on Windows the tool asks its C runtime.
TEST_F(EndToEnd, WildcardsAreExpandedOnWindows) {
  if (!TestingWindowsBuild()) GTEST_SKIP() << "the shell expands wildcards on POSIX systems";
  const Bytes source = SampleRom(52);
  WriteSource("game.sfc", source);
  Export("*.sfc");
  EXPECT_EQ(ReadText(dir_ / "RoomHeaders.txt"), ExpectedExportText(HeadersAtPointers(source)));
}

// Runs the tool with `args` in `dir` while another program holds `file` open without sharing it,
// or with `shareRead` sharing it for reading only; `dir` holds the directory "signals" through
// which the holder is told when to let go.
ToolRun RunWhileHeldOpen(const fs::path& dir, const std::string& file,
                         const std::vector<std::string>& args, bool shareRead = false) {
  std::FILE* holder = StartCommand(dir, WindowsProgramCommand("hold_open.exe") + " " + file +
                                            " signals" + (shareRead ? " read" : ""));
  for (int i = 0; i < 600 && !fs::exists(dir / "signals" / "holding"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(fs::exists(dir / "signals" / "holding"));
  const ToolRun run = RunTamzil(dir, args);
  WriteText(dir / "signals" / "release", "");
  EXPECT_EQ(FinishCommand(holder), 0);
  fs::remove(dir / "signals" / "holding");
  fs::remove(dir / "signals" / "release");
  return run;
}

// What a refusal of a file that another program holds open adds: the reason, and what to do.
const char kHeldOpen[] = ": another program holds it open; close it there, then try again\n";

// A new ROM held open by another program (an emulator, say) cannot be replaced on Windows: the
// refusal says so.
TEST_F(EndToEnd, TargetHeldOpenByAnotherProgramFailsCleanly) {
  if (!TestingWindowsBuild()) GTEST_SKIP() << "only Windows keeps an open file from replacement";
  WriteSource("game.sfc", SampleRom(53));
  Export();
  ASSERT_EQ(Run({"game.sfc"}).status, 0);
  fs::create_directory(dir_ / "signals");
  const Names before = Listing();
  const Bytes older = ReadBytes(dir_ / "_game.sfc");

  const ToolRun run = RunWhileHeldOpen(dir_, "_game.sfc", {"game.sfc"});

  EXPECT_EQ(run.output, std::string("Could not write new ROM file _game.sfc") + kHeldOpen);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(Listing(), before);
  EXPECT_TRUE(ReadBytes(dir_ / "_game.sfc") == older);
}

// A RoomHeaders.txt that another program holds open without sharing is there: the rebuild says it
// cannot be read, and why, rather than advising an export that would replace it.
TEST_F(EndToEnd, RoomHeadersHeldOpenByAnotherProgramIsNotCalledMissing) {
  if (!TestingWindowsBuild()) GTEST_SKIP() << "only Windows keeps an open file from being read";
  WriteSource("game.sfc", SampleRom(55));
  Export();
  fs::create_directory(dir_ / "signals");
  const Names before = Listing();
  const Bytes text = ReadBytes(dir_ / "RoomHeaders.txt");

  const ToolRun run = RunWhileHeldOpen(dir_, "RoomHeaders.txt", {"game.sfc"});

  EXPECT_EQ(run.output, "Could not read RoomHeaders.txt: another program holds it open\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(Listing(), before);
  EXPECT_TRUE(ReadBytes(dir_ / "RoomHeaders.txt") == text);
}

// An editor or viewer that holds RoomHeaders.txt or RoomHeaders.txt.bak open, sharing it for
// reading only, keeps it from being replaced: the export then changes neither file and names the
// one that is held.
TEST_F(EndToEnd, ExportWithRoomHeadersOrItsCopyHeldOpenKeepsBoth) {
  if (!TestingWindowsBuild()) GTEST_SKIP() << "only Windows keeps an open file from replacement";
  WriteSource("game.sfc", SampleRom(57));
  Export();
  WriteText(dir_ / "RoomHeaders.txt",
            ReplaceRoomLine(ReadText(dir_ / "RoomHeaders.txt"), 3, "3:1-1,2-2,3-3,4-0,5-1"));
  WriteText(dir_ / "RoomHeaders.txt.bak", "an older copy\n");
  fs::create_directory(dir_ / "signals");
  const Names before = Listing();
  const Bytes edited = ReadBytes(dir_ / "RoomHeaders.txt");
  const Bytes older = ReadBytes(dir_ / "RoomHeaders.txt.bak");
  for (const char* held : {"RoomHeaders.txt", "RoomHeaders.txt.bak"}) {
    const ToolRun run = RunWhileHeldOpen(dir_, held, {"-export", "game.sfc"}, true);
    EXPECT_EQ(run.output, std::string(kExporting) + "Could not write " + held + kHeldOpen);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(Listing(), before) << held;
    EXPECT_TRUE(ReadBytes(dir_ / "RoomHeaders.txt") == edited) << held;
    EXPECT_TRUE(ReadBytes(dir_ / "RoomHeaders.txt.bak") == older) << held;
  }
}

// A replaced file keeps the attributes that a user gave it, such as hidden (attrib +h).
TEST_F(EndToEnd, ReplacedFilesKeepTheirHiddenAttribute) {
  if (!TestingWindowsBuild()) GTEST_SKIP() << "file attributes are Windows' own";
  const Bytes source = SampleRom(54);
  WriteSource("game.sfc", source);
  Export();
  ASSERT_EQ(Run({"game.sfc"}).status, 0);
  const auto Attributes = [&](const std::string& name) {
    std::FILE* shown = StartCommand(dir_, WineCommand("attrib " + ShellQuote(name)));
    std::string line(4096, '\0');
    line.resize(std::fread(line.data(), 1, line.size(), shown));
    FinishCommand(shown);
    return line.substr(0, line.find(':'));  // the letters before the drive of the path
  };
  for (const char* name : {"RoomHeaders.txt", "_game.sfc"}) {
    FinishCommand(StartCommand(dir_, WineCommand("attrib +h " + ShellQuote(name))));
    ASSERT_NE(Attributes(name).find('H'), std::string::npos) << name;
  }
  Export();
  ASSERT_EQ(Run({"game.sfc"}).status, 0);
  for (const char* name : {"RoomHeaders.txt", "_game.sfc"}) {
    EXPECT_NE(Attributes(name).find('H'), std::string::npos) << name << " lost its attribute";
  }
  EXPECT_TRUE(ReadBytes(dir_ / "_game.sfc") == ExpectedNewRom(source, HeadersAtPointers(source)));
}

}  // namespace
