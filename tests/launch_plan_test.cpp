// Unit tests of the plan of a run: started with a console of its own (Explorer) or from a shell.
#include "driver/launch_plan.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

using Args = std::vector<std::string>;

struct LaunchCase {
  const char* name;
  bool ownConsole;
  Args args;
  RomFolder folder;  // what the system says of the dropped ROM's folder
  LaunchPlan plan;
  // What else the system says: the names that are folders, and the files beside the ROM.
  std::vector<std::string> folders{};
  std::vector<std::string> files{};
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LaunchCase. Without it, a failure would print the raw bytes of the struct instead of the row's
// name.
void PrintTo(const LaunchCase& param, std::ostream* out) { *out << param.name; }

// Holds no state of its own. It only carries the row, and GoogleTest makes a new instance for each
// one.
class LaunchPlanTest : public ::testing::TestWithParam<LaunchCase> {};

TEST_P(LaunchPlanTest, IsAsTheLaunchNeeds) {
  const LaunchCase& c = GetParam();
  std::vector<std::string> asked;
  const LaunchPlan plan = PlanLaunch(
      c.ownConsole, c.args,
      [&](const std::string& folder) {
        asked.push_back(folder);
        return c.folder;
      },
      [&](const std::string& path) {
        const auto Has = [&](const std::vector<std::string>& names) {
          return std::find(names.begin(), names.end(), path) != names.end();
        };
        return Has(c.folders) ? PathKind::kFolder
               : Has(c.files) ? PathKind::kFile
                              : PathKind::kMissing;
      },
      true);
  EXPECT_EQ(plan.args, c.plan.args);
  EXPECT_EQ(plan.romFolder, c.plan.romFolder);
  EXPECT_EQ(plan.showPage, c.plan.showPage);
  EXPECT_EQ(plan.nameWrittenFiles, c.plan.nameWrittenFiles);
  EXPECT_EQ(plan.waitForEnter, c.plan.waitForEnter);
  EXPECT_EQ(plan.refusal, c.plan.refusal);
  EXPECT_EQ(plan.nextStep, c.plan.nextStep);
  EXPECT_EQ(plan.rebuiltRomStep, c.plan.rebuiltRomStep);
  EXPECT_EQ(plan.askAboutAnotherRomsText, c.plan.askAboutAnotherRomsText);
  // Only the folder of the one ROM of a drop is asked about.
  for (const std::string& folder : asked) EXPECT_EQ(folder, c.plan.romFolder);
}

// The expected folder for this path is "C:\\roms\\", with its closing backslash. A ROM in the root
// of a drive follows the same form, giving "D:\\".
const char kRom[] = "C:\\roms\\game.sfc";
const char kText[] = "C:\\roms\\RoomHeaders.txt";
// The first value says whether RoomHeaders.txt is there, the second whether the folder can be
// written. Both are bools, so their order is not checked by the compiler.
const RomFolder kEmptyFolder{false, true};
const RomFolder kFolderWithText{true, true};
// Expected only after a first drop, which exports. It names the ROM without its folder, and the
// file to be built by putting an underscore in front of that name.
const char kNextStep[] =
    "Edit RoomHeaders.txt, then drop game.sfc on Tamzil.exe again to build _game.sfc";
// The refusal for a text dropped with no ROM. That row expects an empty romFolder, even though the
// text's own path has a folder, since only a ROM sets it.
const char kDropTheRom[] =
    "Drop the ROM on Tamzil.exe, not RoomHeaders.txt: a dropped ROM is rebuilt from the "
    "RoomHeaders.txt beside it";

// LaunchPlan{args, romFolder, showPage, nameWrittenFiles, waitForEnter, refusal, nextStep}
INSTANTIATE_TEST_SUITE_P(
    Launches, LaunchPlanTest,
    ::testing::Values(
        // From a shell (cmd, PowerShell, a script, a redirected input): the command line as it is.
        LaunchCase{"SharedNoArgument",
                   false,
                   {"T"},
                   kEmptyFolder,
                   {{"T"}, "", false, false, false, "", ""}},
        LaunchCase{"SharedOneRom",
                   false,
                   {"T", kRom},
                   kEmptyFolder,
                   {{"T", kRom}, "", false, false, false, "", ""}},
        LaunchCase{"SharedTwoRoms",
                   false,
                   {"T", "C:\\a\\x.sfc", kRom},
                   kEmptyFolder,
                   {{"T", "C:\\a\\x.sfc", kRom}, "", false, false, false, "", ""}},
        LaunchCase{"SharedExport",
                   false,
                   {"T", "-export", kRom},
                   kFolderWithText,
                   {{"T", "-export", kRom}, "", false, false, false, "", ""}},
        // A double-click: the help with the page, and a wait.
        LaunchCase{
            "DoubleClick", true, {"T"}, kEmptyFolder, {{"T"}, "", true, false, true, "", ""}},
        // A drop: the ROM's folder; an export first, with the next step, then a rebuild once
        // RoomHeaders.txt is there.
        LaunchCase{"FirstDrop",
                   true,
                   {"T", kRom},
                   kEmptyFolder,
                   {{"T", "-export", kRom}, "C:\\roms\\", false, true, true, "", kNextStep}},
        LaunchCase{"NextDrop",
                   true,
                   {"T", kRom},
                   kFolderWithText,
                   {{"T", kRom}, "C:\\roms\\", false, true, true, "", "", "", true}},
        LaunchCase{"DropInTheRoot",
                   true,
                   {"T", "D:\\game.sfc"},
                   kFolderWithText,
                   {{"T", "D:\\game.sfc"}, "D:\\", false, true, true, "", "", "", true}},
        // The ROM and its RoomHeaders.txt together, in either order, and named in any case.
        LaunchCase{"RomAndTextDropped",
                   true,
                   {"T", kRom, kText},
                   kFolderWithText,
                   {{"T", kRom}, "C:\\roms\\", false, true, true, "", "", "", true}},
        LaunchCase{"TextAndRomDropped",
                   true,
                   {"T", "c:\\ROMS\\roomheaders.TXT", kRom},
                   kFolderWithText,
                   {{"T", kRom}, "C:\\roms\\", false, true, true, "", "", "", true}},
        LaunchCase{"TextOfAnotherFolderDropped",
                   true,
                   {"T", kRom, "C:\\notes\\RoomHeaders.txt"},
                   kFolderWithText,
                   {{"T", kRom, "C:\\notes\\RoomHeaders.txt"},
                    "C:\\roms\\",
                    false,
                    true,
                    true,
                    "A dropped ROM is rebuilt from the RoomHeaders.txt beside it, in C:\\roms\\, "
                    "not from C:\\notes\\RoomHeaders.txt",
                    ""}},
        LaunchCase{"TextDroppedAlone",
                   true,
                   {"T", kText},
                   kFolderWithText,
                   {{"T", kText}, "", false, true, true, kDropTheRom, ""}},
        LaunchCase{"TwoRomsDropped",
                   true,
                   {"T", "C:\\a\\x.sfc", kRom},
                   kEmptyFolder,
                   {{"T", "C:\\a\\x.sfc", kRom},
                    "",
                    false,
                    true,
                    true,
                    "Drop one ROM at a time: x.sfc and game.sfc are each rebuilt from the "
                    "RoomHeaders.txt beside them",
                    ""}},
        LaunchCase{"ThreeRomsAndTheirTextDropped",
                   true,
                   {"T", "C:\\roms\\a.sfc", kText, "C:\\roms\\b.sfc", kRom},
                   kFolderWithText,
                   {{"T", "C:\\roms\\a.sfc", kText, "C:\\roms\\b.sfc", kRom},
                    "",
                    false,
                    true,
                    true,
                    "Drop one ROM at a time: a.sfc, b.sfc and game.sfc would share one "
                    "RoomHeaders.txt",
                    ""}},
        LaunchCase{
            "DropFromAFolderThatCannotBeWritten",
            true,
            {"T", kRom},
            RomFolder{false, false},
            {{"T", kRom},
             "C:\\roms\\",
             false,
             true,
             true,
             "The folder C:\\roms\\ cannot be written, and a drop writes RoomHeaders.txt and "
             "the new ROM beside the ROM: copy the ROM to a folder of your own and drop the ROM "
             "from there",
             ""}},
        LaunchCase{
            "DropWithItsTextFromAFolderThatCannotBeWritten",
            true,
            {"T", kRom},
            RomFolder{true, false},
            {{"T", kRom},
             "C:\\roms\\",
             false,
             true,
             true,
             "The folder C:\\roms\\ cannot be written, and a drop writes RoomHeaders.txt and "
             "the new ROM beside the ROM: copy the ROM and its RoomHeaders.txt to a folder of "
             "your own and drop the ROM from there",
             ""}},
        // A rebuilt ROM beside its source: the refusal that it gets names the one to drop.
        LaunchCase{"RebuiltRomDropped",
                   true,
                   {"T", "C:\\roms\\_game.sfc"},
                   kFolderWithText,
                   {{"T", "C:\\roms\\_game.sfc"},
                    "C:\\roms\\",
                    false,
                    true,
                    true,
                    "",
                    "",
                    "Drop game.sfc on Tamzil.exe instead: _game.sfc was built from it",
                    true},
                   {},
                   {kRom}},
        LaunchCase{
            "RebuiltRomAloneDropped",
            true,
            {"T", "C:\\roms\\_game.sfc"},
            kFolderWithText,
            {{"T", "C:\\roms\\_game.sfc"}, "C:\\roms\\", false, true, true, "", "", "", true}},
        // Files that are no ROM are named for what they are.
        LaunchCase{"SecondDownloadOfTheTextDroppedAlone",
                   true,
                   {"T", "C:\\roms\\RoomHeaders (1).txt"},
                   kFolderWithText,
                   {{"T", "C:\\roms\\RoomHeaders (1).txt"},
                    "",
                    false,
                    true,
                    true,
                    "Drop the ROM on Tamzil.exe, not RoomHeaders (1).txt, which is a text file; "
                    "the exits are read only from a file named RoomHeaders.txt beside the ROM: "
                    "rename RoomHeaders (1).txt to RoomHeaders.txt to use it",
                    ""}},
        LaunchCase{"SecondDownloadOfTheTextDroppedWithTheRom",
                   true,
                   {"T", kRom, "C:\\roms\\RoomHeaders (1).txt"},
                   kFolderWithText,
                   {{"T", kRom, "C:\\roms\\RoomHeaders (1).txt"},
                    "",
                    false,
                    true,
                    true,
                    "Drop the ROM alone, or with the RoomHeaders.txt beside it, not "
                    "RoomHeaders (1).txt, which is a text file; the exits are read only from a "
                    "file named RoomHeaders.txt beside the ROM: rename RoomHeaders (1).txt to "
                    "RoomHeaders.txt to use it",
                    ""}},
        LaunchCase{"OtherTextDroppedWithTheRom",
                   true,
                   {"T", "C:\\roms\\notes.TXT", kRom},
                   kFolderWithText,
                   {{"T", "C:\\roms\\notes.TXT", kRom},
                    "",
                    false,
                    true,
                    true,
                    "Drop the ROM alone, or with the RoomHeaders.txt beside it, not notes.TXT, "
                    "which is a text file",
                    ""}},
        LaunchCase{"KeptCopyDroppedWithTheRom",
                   true,
                   {"T", kRom, "C:\\roms\\RoomHeaders.txt.bak"},
                   kFolderWithText,
                   {{"T", kRom, "C:\\roms\\RoomHeaders.txt.bak"},
                    "",
                    false,
                    true,
                    true,
                    "Drop the ROM alone, or with the RoomHeaders.txt beside it, not "
                    "RoomHeaders.txt.bak, which is the copy of RoomHeaders.txt that an export kept",
                    ""}},
        LaunchCase{"FolderDroppedWithTheRom",
                   true,
                   {"T", kRom, "C:\\roms\\saves"},
                   kFolderWithText,
                   {{"T", kRom, "C:\\roms\\saves"},
                    "",
                    false,
                    true,
                    true,
                    "Drop the ROM alone, or with the RoomHeaders.txt beside it, not saves, which "
                    "is a folder",
                    ""},
                   {"C:\\roms\\saves"}},
        // A shortcut with options of its own keeps its command line, in the ROM's folder.
        LaunchCase{"ShortcutThatExports",
                   true,
                   {"T", "-export", kRom},
                   kFolderWithText,
                   {{"T", "-export", kRom}, "C:\\roms\\", false, true, true, "", ""}},
        LaunchCase{"ShortcutForHelp",
                   true,
                   {"T", "--help"},
                   kEmptyFolder,
                   {{"T", "--help"}, "", false, false, true, "", ""}},
        LaunchCase{"ShortcutForVersion",
                   true,
                   {"T", "--version"},
                   kEmptyFolder,
                   {{"T", "--version"}, "", false, false, true, "", ""}}),
    [](const auto& info) { return std::string(info.param.name); });

// The grammar of the command line, which the run and the plan both take from ReadCommand.
TEST(ReadCommand, TakesAnOptionOnlyAsTheOneArgument) {
  EXPECT_EQ(ReadCommand({"T"}), Command::kNone);
  EXPECT_EQ(ReadCommand({"T", "--help"}), Command::kHelp);
  EXPECT_EQ(ReadCommand({"T", "-h"}), Command::kHelp);
  EXPECT_EQ(ReadCommand({"T", "--version"}), Command::kVersion);
  EXPECT_EQ(ReadCommand({"T", "-export", "game.sfc"}), Command::kExport);
  EXPECT_EQ(ReadCommand({"T", "-EXPORT", "game.sfc"}), Command::kRebuild);
  EXPECT_EQ(ReadCommand({"T", "-export", "game.sfc", "extra"}), Command::kRebuild);
  EXPECT_EQ(ReadCommand({"T", "-export"}), Command::kRebuild);
  EXPECT_EQ(ReadCommand({"T", "--help", "game.sfc"}), Command::kRebuild);
}

TEST(NamesRom, IsFalseForNothingAndForTheOptionsAlone) {
  // The program's own name does not count as a ROM.
  EXPECT_FALSE(NamesRom({"T"}));
  EXPECT_FALSE(NamesRom({"T", "--help"}));
  EXPECT_FALSE(NamesRom({"T", "-h"}));
  EXPECT_FALSE(NamesRom({"T", "--version"}));
  // Only the exact spelling is an option, so a path in front lets a file named --help be given as
  // a ROM.
  EXPECT_TRUE(NamesRom({"T", "./--help"}));
  // An option does not hide a ROM that follows it, so the whole list has to be searched.
  EXPECT_TRUE(NamesRom({"T", "--help", "game.sfc"}));
  EXPECT_TRUE(NamesRom({"T", "game.sfc"}));
}

}  // namespace
