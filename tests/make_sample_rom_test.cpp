// The sample ROM generator refuses a command line that it cannot follow, and says why.
#include <gtest/gtest.h>

#include "tests/tool_runner.h"

namespace {

struct BadArguments {
  const char* name;
  const char* args;
  const char* problem;
};

void PrintTo(const BadArguments& param, std::ostream* out) { *out << param.name; }

class MakeSampleRomRefuses : public ::testing::TestWithParam<BadArguments> {};

TEST_P(MakeSampleRomRefuses, WithItsProblemAndTheUsageOnStandardError) {
  const std::filesystem::path dir = MakeTemporaryDirectory();
  // Standard error goes into the pipe and standard output nowhere, so only what it says on
  // standard error is seen.
  std::FILE* started =
      StartCommand(dir, ShellQuote(SAMPLE_ROM_BINARY) + " " + GetParam().args + " 2>&1 >/dev/null");
  std::string said;
  char buffer[512];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, started)) > 0;) {
    said.append(buffer, got);
  }
  EXPECT_EQ(FinishCommand(started), 2);
  EXPECT_EQ(said, std::string("make_sample_rom: ") + GetParam().problem +
                      "\nUsage: make_sample_rom OUT.sfc [--seed N] [--size BYTES]\n");
  EXPECT_EQ(ListDirectory(dir), std::vector<std::string>{}) << "a file was written";
  std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(
    CommandLines, MakeSampleRomRefuses,
    ::testing::Values(
        BadArguments{"NegativeSize", "out.sfc --size -1", "--size takes a whole number, not -1"},
        BadArguments{"Exponent", "out.sfc --size 1e6", "--size takes a whole number, not 1e6"},
        BadArguments{"TooLarge", "out.sfc --seed 99999999999999999999",
                     "--seed takes a whole number, not 99999999999999999999"},
        BadArguments{"NoSize", "out.sfc --size", "--size needs a value"},
        BadArguments{"NoSeed", "out.sfc --seed", "--seed needs a value"},
        BadArguments{"NoOutputName", "--size 1048576", "no output name"},
        BadArguments{"TooSmall", "out.sfc --size 100", "the size must be at least 196608 bytes"},
        BadArguments{"UnknownOption", "out.sfc -v", "unknown option -v"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
