// The sample ROM generator reads its numbers as written, and refuses a command line that it cannot
// follow, saying why.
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
                      "\nUsage: make_sample_rom OUT.sfc [--seed N] [--size BYTES] [--probe]\n");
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
        BadArguments{"UnknownOption", "out.sfc -v", "unknown option -v"},
        BadArguments{"HexadecimalWithoutDigits", "out.sfc --seed 0x",
                     "--seed takes a whole number, not 0x"},
        BadArguments{"HexadecimalDigitsWithout0x", "out.sfc --seed ff",
                     "--seed takes a whole number, not ff"}),
    [](const auto& info) { return std::string(info.param.name); });

// Writes the ROM of `args` in `dir` as out.sfc and gives its bytes.
Bytes GeneratedRom(const std::filesystem::path& dir, const std::string& args) {
  EXPECT_EQ(FinishCommand(StartCommand(dir, ShellQuote(SAMPLE_ROM_BINARY) + " out.sfc " + args)), 0)
      << args;
  return ReadBytes(dir / "out.sfc");
}

TEST(MakeSampleRom, ReadsLeadingZerosAsDecimalAndHexadecimalAfter0x) {
  const std::filesystem::path dir = MakeTemporaryDirectory();
  const struct {
    const char* written;
    const char* plain;
  } kSpellings[] = {{"--seed 010", "--seed 10"},
                    {"--seed 0x1F", "--seed 31"},
                    {"--size 0300000", "--size 300000"},
                    {"--size 0X30000", "--size 196608"}};
  for (const auto& spelling : kSpellings) {
    EXPECT_TRUE(GeneratedRom(dir, spelling.written) == GeneratedRom(dir, spelling.plain))
        << spelling.written << " is not " << spelling.plain;
  }
  EXPECT_FALSE(GeneratedRom(dir, "--seed 010") == GeneratedRom(dir, "--seed 8"));
  std::filesystem::remove_all(dir);
}

TEST(MakeSampleRom, HelpSaysEachOptionAndItsDefaultOnStandardOutputAndSucceeds) {
  const std::filesystem::path dir = MakeTemporaryDirectory();
  for (const char* option : {"--help", "-h"}) {
    std::FILE* started = StartCommand(dir, ShellQuote(SAMPLE_ROM_BINARY) + " " + option);
    std::string said(2048, '\0');
    said.resize(std::fread(said.data(), 1, said.size(), started));
    EXPECT_EQ(FinishCommand(started), 0) << option;
    EXPECT_EQ(said,
              "Usage: make_sample_rom OUT.sfc [--seed N] [--size BYTES] [--probe]\n"
              "Writes OUT.sfc, a generated ROM image in the game's layout (never a real game).\n"
              "  --seed N       the seed of its pseudo-random bytes and headers (default 1)\n"
              "                 (one seed and size always give the same image)\n"
              "  --size BYTES   its length (default 1048576; at least 196608)\n"
              "  --probe        a ROM that runs on an SNES emulator and copies each room's\n"
              "                 header to battery RAM (default: a plain sample ROM)\n"
              "Numbers are decimal, or hexadecimal after 0x.\n")
        << option;
  }
  EXPECT_EQ(ListDirectory(dir), std::vector<std::string>{}) << "a file was written";
  // The defaults that the help names are the ones taken without the options.
  EXPECT_TRUE(GeneratedRom(dir, "") == GeneratedRom(dir, "--seed 1 --size 1048576"));
  std::filesystem::remove_all(dir);
}

// The probe ROM is the sample ROM but for bank 0's last 256 bytes (its program, internal header and
// vectors) and the bank byte 0x04, and its checksum is the sum of its bytes, the half MiB beyond
// the first MiB of a 1.5 MiB ROM counted twice, as it is mirrored.
TEST(MakeSampleRom, ProbeIsTheSampleWithAProgramAndAHeaderInBankZero) {
  const std::filesystem::path dir = MakeTemporaryDirectory();
  for (const char* size : {"0x100000", "0x180000"}) {
    const std::string args = std::string("--seed 5 --size ") + size;
    const Bytes sample = GeneratedRom(dir, args);
    Bytes probe = GeneratedRom(dir, args + " --probe");
    ASSERT_EQ(probe.size(), sample.size()) << size;
    EXPECT_EQ(probe[0xB5E7], 0x04) << size;
    EXPECT_EQ(std::string(probe.begin() + 0x7FC0, probe.begin() + 0x7FD5), "TAMZIL PROBE         ");
    EXPECT_EQ(probe[0x7FD6], 0x02) << "ROM, RAM and battery";
    EXPECT_EQ(probe[0x7FD8], 0x03) << "8 KiB of RAM";
    EXPECT_EQ(probe[0x7FFC] | probe[0x7FFD] << 8, 0xFF02) << "the reset vector";
    EXPECT_EQ(probe[0x7F02], 0x78) << "the program starts with SEI";
    const unsigned checksum = probe[0x7FDE] | probe[0x7FDF] << 8;
    EXPECT_EQ(checksum ^ (probe[0x7FDC] | probe[0x7FDD] << 8), 0xFFFFu) << size;
    unsigned sum = 0;
    for (std::size_t i = 0; i < probe.size(); ++i) sum += probe[i] * (i < 0x100000 ? 1 : 2);
    EXPECT_EQ(sum & 0xFFFF, checksum) << size;
    std::copy(sample.begin() + 0x7F00, sample.begin() + 0x8000, probe.begin() + 0x7F00);
    probe[0xB5E7] = sample[0xB5E7];
    EXPECT_TRUE(probe == sample) << size;
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
