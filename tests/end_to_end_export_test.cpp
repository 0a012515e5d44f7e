// End to end: the export, the help and the version, and the refusals of the command line and of
// the source ROM.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "tests/end_to_end_fixture.h"

namespace {

// ---- Export ----

TEST_F(EndToEnd, ExportWritesOneLinePerRoomFromTheBytesAtItsPointer) {
  // Both passes share one directory and their order matters: seed 1 must export into a folder
  // without RoomHeaders.txt, and seed 2 must then find the text of seed 1 there, or the two
  // expected listings would not hold.
  for (std::uint64_t seed : {1, 2}) {
    const Bytes image = SampleRom(seed);
    WriteSource("game.sfc", image);
    Export();
    EXPECT_EQ(ReadText(dir_ / "RoomHeaders.txt"), ExpectedExportText(HeadersAtPointers(image)));
    // The second ROM's exits differ: the first export is kept.
    EXPECT_EQ(Listing(), seed == 1 ? (Names{"RoomHeaders.txt", "game.sfc"})
                                   : (Names{"RoomHeaders.txt", "RoomHeaders.txt.bak", "game.sfc"}));
  }
}

// The header bytes and the expected line are both written out by hand here, so a mistake shared by
// the tool and ExpectedExportText would still show.
TEST_F(EndToEnd, ExportShowsPlanesAndValuesAsTheFormatPrescribes) {
  Bytes image = SampleRom(3);
  // Room 12 gets a header of its own, behind the filler that the last rooms point at.
  const std::uint16_t pointer = static_cast<std::uint16_t>(PointerOf(image, 319) + 40);
  SetPointer(image, 12, pointer);
  // Bytes 7 and 8 hold the planes, two bits each from the lowest up, and bytes 9 to 13 the values.
  // 0x1B is 00 01 10 11 in binary, which gives planes 3, 2, 1, 0, and the low bits of 0x02 give
  // the fifth, 2. Paired with 0x10 to 0x50 they read 16-3, 32-2, 48-1, 64-0, 80-2.
  const Bytes header = {0, 0, 0, 0, 0, 0, 0, 0x1B, 0x02, 0x10, 0x20, 0x30, 0x40, 0x50};
  // Adding 0x18000 turns a pointer into an offset in an image without a copier header: pointer
  // 0x8000 lands at 0x20000.
  std::copy(header.begin(), header.end(), image.begin() + pointer + 0x18000);
  WriteSource("game.sfc", image);
  Export();
  const std::string text = ReadText(dir_ / "RoomHeaders.txt");
  // The newline in front ties the match to the start of a line; without it the text could also
  // match the end of 112:, 212: or 312:.
  EXPECT_NE(text.find("\n12:16-3,32-2,48-1,64-0,80-2\n"), std::string::npos);
  // The last line is 35 characters long with both newlines. Its filler bytes are 0xFF, so each
  // value is 255 and each pair of plane bits is 3. Taking the tail of the text also proves that
  // nothing follows room 319.
  EXPECT_EQ(text.substr(text.size() - 35), "\n319:255-3,255-3,255-3,255-3,255-3\n");
}

TEST_F(EndToEnd, ExportAcceptsAHeaderEndingAtTheEndOfTheFile) {
  Bytes image = SampleRom(4);
  // This is the accepted side of the limit; the HeaderOneBytePastTheEnd case cuts one byte more
  // and expects a refusal.
  image.resize(HeadersEnd(image));
  WriteSource("game.sfc", image);
  Export();
  EXPECT_EQ(ReadText(dir_ / "RoomHeaders.txt"), ExpectedExportText(HeadersAtPointers(image)));
}

TEST_F(EndToEnd, ExportReadsTheRomBehindACopierHeader) {
  // The expected text below comes from the same seed without the copier header, so the export
  // matches only if the tool allows for the shift that the header causes in the table and in the
  // room headers alike.
  WriteSource("game.smc", SampleRom(5, 0x100000, true));
  Export("game.smc");
  EXPECT_EQ(ReadText(dir_ / "RoomHeaders.txt"),
            ExpectedExportText(HeadersAtPointers(SampleRom(5))));
}

TEST_F(EndToEnd, ExportReplacesAnOlderRoomHeadersFileAndKeepsItsEdits) {
  const Bytes image = SampleRom(6);
  WriteSource("game.sfc", image);
  WriteText(dir_ / "RoomHeaders.txt", "an older export that the user edited\n");
  WriteText(dir_ / "RoomHeaders.txt.bak", "a still older copy\n");
  const ToolRun run = Run({"-export", "game.sfc"});
  EXPECT_EQ(run.output, std::string(kExporting) + kKeptEarlier);
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(ReadText(dir_ / "RoomHeaders.txt"), ExpectedExportText(HeadersAtPointers(image)));
  EXPECT_EQ(ReadText(dir_ / "RoomHeaders.txt.bak"), "an older export that the user edited\n");
  EXPECT_EQ(Listing(), (Names{"RoomHeaders.txt", "RoomHeaders.txt.bak", "game.sfc"}));

  // The same export again finds the same bytes: nothing to keep, and the copy stays.
  const ToolRun again = Run({"-export", "game.sfc"});
  EXPECT_EQ(again.output, kExporting);
  EXPECT_EQ(again.status, 0);
  // If an unchanged export made a copy too, the tool's own text would replace the user's edits
  // here and they would be lost.
  EXPECT_EQ(ReadText(dir_ / "RoomHeaders.txt.bak"), "an older export that the user edited\n");

  // A rebuild keeps no copy of anything.
  fs::remove(dir_ / "RoomHeaders.txt.bak");
  // The copy has to be gone before this run, otherwise the listing could not tell a copy made by
  // the rebuild from the one left by the export.
  ASSERT_EQ(Run({"game.sfc"}).status, 0);
  EXPECT_EQ(Listing(), (Names{"RoomHeaders.txt", "_game.sfc", "game.sfc"}));
}

// A link as RoomHeaders.txt.bak is followed, as for every file that a run replaces.
TEST_F(EndToEnd, ExportKeepsTheEarlierFileWhereALinkedBackupPoints) {
  const Bytes image = SampleRom(10);
  WriteSource("game.sfc", image);
  fs::create_directory(dir_ / "notes");
  WriteText(dir_ / "notes" / "kept.txt", "a still older copy\n");
  // A relative link target is resolved from the folder that holds the link, so this names kept.txt
  // in the notes folder under dir_.
  fs::create_symlink("notes/kept.txt", dir_ / "RoomHeaders.txt.bak");
  WriteText(dir_ / "RoomHeaders.txt", "an older export that the user edited\n");
  Export();
  EXPECT_TRUE(fs::is_symlink(dir_ / "RoomHeaders.txt.bak"));
  EXPECT_EQ(ReadText(dir_ / "notes" / "kept.txt"), "an older export that the user edited\n");
  // A temporary left beside the link's target would show up here, not in the listing of the
  // working directory.
  EXPECT_EQ(ListDirectory(dir_ / "notes"), Names{"kept.txt"});
  EXPECT_EQ(ReadText(dir_ / "RoomHeaders.txt"), ExpectedExportText(HeadersAtPointers(image)));
}

TEST_F(EndToEnd, ExportThatCannotCreateRoomHeadersFails) {
  if (TestingWindowsBuild()) GTEST_SKIP() << "Windows keeps a working directory from being deleted";
  WriteSource("roms/game.sfc", SampleRom(7));
  fs::create_directory(dir_ / "work");
  // The shell prefix removes the tool's working directory just before the tool starts, and the &&
  // keeps the tool from running if that fails. The ROM is given by its full path because a
  // relative one could not be found from a deleted directory.
  const ToolRun run = RunTamzil(dir_ / "work", {"-export", (dir_ / "roms/game.sfc").string()},
                                "rmdir " + ShellQuote((dir_ / "work").string()) + " && ");
  EXPECT_EQ(run.output, std::string(kExporting) + "Could not open RoomHeaders.txt\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(ListDirectory(dir_ / "roms"), (Names{"game.sfc"}));
}

TEST_F(EndToEnd, ExportThatCannotReplaceRoomHeadersLeavesItAndNoTemporary) {
  WriteSource("game.sfc", SampleRom(8));
  fs::create_directory(dir_ / "RoomHeaders.txt");
  // A file inside keeps the directory from being removed or replaced as an empty one could be, and
  // gives the last check something to compare.
  WriteText(dir_ / "RoomHeaders.txt" / "kept", "kept");
  const ToolRun run = Run({"-export", "game.sfc"});
  EXPECT_EQ(run.output, std::string(kExporting) + "Could not open RoomHeaders.txt\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(Listing(), (Names{"RoomHeaders.txt", "game.sfc"}));
  EXPECT_EQ(ReadText(dir_ / "RoomHeaders.txt" / "kept"), "kept");
}

// ---- Help and version: asked as the one argument, on standard output, with status 0 ----

ToolRun HelpRun(const fs::path& dir) { return RunTamzil(dir, {"--help"}); }

TEST_F(EndToEnd, HelpStartsWithTheUsageFitsAConsoleAndNamesTheGuideThatShipsBesideTheTool) {
  const ToolRun run = HelpRun(dir_);
  EXPECT_EQ(run.status, 0);
  // rfind with position 0 can match only at the very start, so this tests a prefix without
  // searching the rest of the text.
  EXPECT_EQ(run.output.rfind("Usage: Tamzil [-export] ROMname\n", 0), 0u) << run.output;
  std::istringstream lines(run.output);
  // At most 79 characters a line, so that a console 80 columns wide does not wrap; getline has
  // already taken the newline off.
  for (std::string line; std::getline(lines, line);) EXPECT_LT(line.size(), 80u) << line;
  const std::string guide =
      TestingWindowsBuild() ? "README.txt, beside Tamzil.exe" : "share/doc/Tamzil/README.md";
  EXPECT_NE(run.output.find(guide), std::string::npos) << run.output;
  EXPECT_EQ(Listing(), Names{});
}

struct Question {
  const char* name;
  std::vector<std::string> args;
  // When set, the argument is a question only to the Windows build; other builds must take it for
  // the name of a ROM that does not exist.
  bool windowsOnly;
  std::string output;  // empty: the help
};

// GoogleTest finds this by the type of its argument, so it must stay in the same namespace as the
// struct. Without it a failure would print the parameter's raw bytes.
void PrintTo(const Question& param, std::ostream* out) { *out << param.name; }

class EndToEndQuestion : public EndToEnd, public ::testing::WithParamInterface<Question> {};

TEST_P(EndToEndQuestion, IsAnsweredAndWritesNothing) {
  const Question& question = GetParam();
  WriteSource("game.sfc", SampleRom(1));
  const ToolRun run = Run(question.args);
  if (question.windowsOnly && !TestingWindowsBuild()) {
    // Elsewhere it is a file name like any other.
    EXPECT_EQ(run.output, "Could not open ROM file " + question.args.back() + "\n");
    EXPECT_EQ(run.status, 1);
  } else {
    // The help is compared with a fresh --help run, which holds the other spellings to the same
    // text; what that text must contain is checked by the help test above.
    EXPECT_EQ(run.output, question.output.empty() ? HelpRun(dir_).output : question.output);
    EXPECT_EQ(run.status, 0);
  }
  EXPECT_EQ(Listing(), (Names{"game.sfc"}));
}

// GoogleTest takes the names for the generated tests, so each must be unique and made of letters,
// digits or underscores. TAMZIL_VERSION has to be a string literal, since it is joined to its
// neighbours at compile time.
INSTANTIATE_TEST_SUITE_P(
    LoneArguments, EndToEndQuestion,
    ::testing::Values(Question{"Help", {"--help"}, false, ""},
                      Question{"ShortHelp", {"-h"}, false, ""},
                      Question{"WindowsHelp", {"/?"}, true, ""},
                      Question{"Version", {"--version"}, false, "Tamzil " TAMZIL_VERSION "\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Every other command line keeps its meaning: the last argument is the ROM.
TEST_F(EndToEnd, AnOptionBesideARomIsARebuildAndARomNamedLikeAnOptionIsGivenWithItsDirectory) {
  const Bytes image = SampleRom(2);
  WriteSource("--help", image);
  const ToolRun exported = Run({"-export", "./--help"});
  EXPECT_EQ(exported.output, kExporting);
  EXPECT_EQ(exported.status, 0);
  EXPECT_EQ(ReadText(dir_ / "RoomHeaders.txt"), ExpectedExportText(HeadersAtPointers(image)));
  for (const char* option : {"--help", "--version"}) {
    // With two arguments the option is no longer a question, and the run is a silent rebuild. The
    // underscore goes before the file name, not before the ./ of the path.
    const ToolRun rebuilt = Run({option, "./--help"});
    EXPECT_EQ(rebuilt.output, "");
    EXPECT_EQ(rebuilt.status, 0);
    EXPECT_TRUE(ReadBytes(dir_ / "_--help") == ExpectedNewRom(image, HeadersAtPointers(image)));
    // Removed so that the next pass can find only a ROM that its own run wrote.
    fs::remove(dir_ / "_--help");
  }
}

// ---- Refusals: a message, status 1, and no file written ----

struct Refusal {
  const char* name;
  std::vector<std::string> args;
  // A function rather than the bytes, so that an image is built only when its test runs, not when
  // the suite is registered. A null one is false when tested, and then no game.sfc is made.
  std::function<Bytes()> rom;  // written as game.sfc when given
  std::string output;
};

void PrintTo(const Refusal& param, std::ostream* out) { *out << param.name; }

class EndToEndRefusal : public EndToEnd, public ::testing::WithParamInterface<Refusal> {};

TEST_P(EndToEndRefusal, PrintsItsLinesAndWritesNothing) {
  const Refusal& refusal = GetParam();
  if (refusal.rom) WriteSource("game.sfc", refusal.rom());
  // Taken after the ROM is written, so that game.sfc counts as already there and only what the
  // tool adds or removes makes a difference.
  const Names before = Listing();
  const ToolRun run = Run(refusal.args);
  EXPECT_EQ(run.output, refusal.output);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(Listing(), before);
}

// A ROM as the rebuild writes it, made by the fixtures' own model of a rebuild.
Bytes RebuiltRom() {
  const Bytes source = SampleRom(9);
  return ExpectedNewRom(source, HeadersAtPointers(source));
}

// An original ROM whose first pointer alone is the one that the rebuild writes: no rebuilt ROM.
Bytes RomWithTheRebuildsFirstPointer() {
  Bytes image = SampleRom(9);
  // 0x8000 is the 32768 in the expected messages. Those cases expect no kRebuiltLine, so this
  // pointer alone must not make the tool call a ROM rebuilt.
  SetPointer(image, 0, 0x8000);
  return image;
}

const char kRebuiltLine[] = "This ROM has already been rebuilt: rebuild from the original ROM\n";

// The file pointer in the messages is the position after the first table entry was read: 161024
// plus its two bytes is 161026. In a file of 1000 bytes nothing can be read there, so it stays at
// 161024 and the entry shows as 0.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, EndToEndRefusal,
    ::testing::Values(
        Refusal{"NoArguments", {}, nullptr, "Too few arguments\nUsage: Tamzil [-export] ROMname\n"},
        Refusal{"ExportAlone",
                {"-export"},
                [] { return SampleRom(1); },
                "Could not open ROM file -export\n"},
        Refusal{"RomBeforeExport",
                {"game.sfc", "-export"},
                [] { return SampleRom(1); },
                "Could not open ROM file -export\n"},
        Refusal{"HelpAfterExport",
                {"-export", "--help"},
                [] { return SampleRom(1); },
                "Could not open ROM file --help\n"},
        Refusal{"MissingRom",
                {"-export", "missing.sfc"},
                nullptr,
                "Could not open ROM file missing.sfc\n"},
        Refusal{"MissingRomForTheRebuild",
                {"missing.sfc"},
                nullptr,
                "Could not open ROM file missing.sfc\n"},
        Refusal{"RebuiltRomExported",
                {"-export", "game.sfc"},
                RebuiltRom,
                std::string(kWrongRomLine) + "File pointer: 161026 RoomHeaderPointers[0]: 32768\n" +
                    kRebuiltLine},
        Refusal{"RebuiltRomRebuilt",
                {"game.sfc"},
                RebuiltRom,
                std::string(kWrongRomLine) + "File pointer: 161026 RoomHeaderPointers[0]: 32768\n" +
                    kRebuiltLine},
        Refusal{"RebuildsFirstPointerExported",
                {"-export", "game.sfc"},
                RomWithTheRebuildsFirstPointer,
                std::string(kWrongRomLine) + "File pointer: 161026 RoomHeaderPointers[0]: 32768\n"},
        Refusal{"RebuildsFirstPointerRebuilt",
                {"game.sfc"},
                RomWithTheRebuildsFirstPointer,
                std::string(kWrongRomLine) + "File pointer: 161026 RoomHeaderPointers[0]: 32768\n"},
        Refusal{"FileTooShortForTheTable",
                {"-export", "game.sfc"},
                [] { return Bytes(1000, 0); },
                std::string(kWrongRomLine) + "File pointer: 161024 RoomHeaderPointers[0]: 0\n"},
        Refusal{"FileEndsInsideTheTable",
                {"-export", "game.sfc"},
                [] {
                  Bytes image = SampleRom(10);
                  // The first entry is still whole and correct, so the wrong-ROM check passes. The
                  // table then breaks off after 100 bytes, or 50 two-byte pointers, which has a
                  // message of its own.
                  image.resize(kTableAt + 100);
                  return image;
                },
                "File pointer is at the wrong position, can not proceed\n"},
        Refusal{"HeaderOneBytePastTheEnd",
                {"-export", "game.sfc"},
                [] {
                  Bytes image = SampleRom(11);
                  image.resize(HeadersEnd(image) - 1);
                  return image;
                },
                "The ROM file ends inside the room headers, can not proceed\n"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
