// Unit tests of the plan of a run: started with a console of its own (Explorer) or from a shell.
#include "driver/launch_plan.h"

#include <gtest/gtest.h>

namespace {

using Args = std::vector<std::string>;

struct LaunchCase {
  const char* name;
  bool ownConsole;
  Args args;
  bool roomHeadersBesideRom;
  LaunchPlan plan;
};

void PrintTo(const LaunchCase& param, std::ostream* out) { *out << param.name; }

class LaunchPlanTest : public ::testing::TestWithParam<LaunchCase> {};

TEST_P(LaunchPlanTest, IsAsTheLaunchNeeds) {
  const LaunchCase& c = GetParam();
  const LaunchPlan plan = PlanLaunch(c.ownConsole, c.args, c.roomHeadersBesideRom, true);
  EXPECT_EQ(plan.args, c.plan.args);
  EXPECT_EQ(plan.romFolder, c.plan.romFolder);
  EXPECT_EQ(plan.showPage, c.plan.showPage);
  EXPECT_EQ(plan.nameWrittenFiles, c.plan.nameWrittenFiles);
  EXPECT_EQ(plan.waitForEnter, c.plan.waitForEnter);
}

const char kRom[] = "C:\\roms\\game.sfc";

// LaunchPlan{args, romFolder, showPage, nameWrittenFiles, waitForEnter}
INSTANTIATE_TEST_SUITE_P(
    Launches, LaunchPlanTest,
    ::testing::Values(
        // From a shell (cmd, PowerShell, a script, a redirected input): the command line as it is.
        LaunchCase{"SharedNoArgument", false, {"T"}, false, {{"T"}, "", false, false, false}},
        LaunchCase{
            "SharedOneRom", false, {"T", kRom}, false, {{"T", kRom}, "", false, false, false}},
        LaunchCase{"SharedExport",
                   false,
                   {"T", "-export", kRom},
                   true,
                   {{"T", "-export", kRom}, "", false, false, false}},
        // A double-click: the help with the page, and a wait.
        LaunchCase{"DoubleClick", true, {"T"}, false, {{"T"}, "", true, false, true}},
        // A drop: the ROM's folder; an export first, a rebuild once RoomHeaders.txt is there.
        LaunchCase{"FirstDrop",
                   true,
                   {"T", kRom},
                   false,
                   {{"T", "-export", kRom}, "C:\\roms\\", false, true, true}},
        LaunchCase{
            "NextDrop", true, {"T", kRom}, true, {{"T", kRom}, "C:\\roms\\", false, true, true}},
        LaunchCase{"DropInTheRoot",
                   true,
                   {"T", "D:\\game.sfc"},
                   true,
                   {{"T", "D:\\game.sfc"}, "D:\\", false, true, true}},
        // A shortcut with its own command line keeps it, in the ROM's folder.
        LaunchCase{"ShortcutThatExports",
                   true,
                   {"T", "-export", kRom},
                   true,
                   {{"T", "-export", kRom}, "C:\\roms\\", false, true, true}},
        LaunchCase{"TwoRomsDropped",
                   true,
                   {"T", "C:\\a\\x.sfc", kRom},
                   false,
                   {{"T", "C:\\a\\x.sfc", kRom}, "C:\\roms\\", false, true, true}},
        LaunchCase{"ShortcutForHelp",
                   true,
                   {"T", "--help"},
                   false,
                   {{"T", "--help"}, "", false, false, true}},
        LaunchCase{"ShortcutForVersion",
                   true,
                   {"T", "--version"},
                   false,
                   {{"T", "--version"}, "", false, false, true}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NamesRom, IsFalseForNothingAndForTheOptionsAlone) {
  EXPECT_FALSE(NamesRom({"T"}));
  EXPECT_FALSE(NamesRom({"T", "--help"}));
  EXPECT_FALSE(NamesRom({"T", "-h"}));
  EXPECT_FALSE(NamesRom({"T", "--version"}));
  EXPECT_TRUE(NamesRom({"T", "./--help"}));
  EXPECT_TRUE(NamesRom({"T", "--help", "game.sfc"}));
  EXPECT_TRUE(NamesRom({"T", "game.sfc"}));
}

}  // namespace
