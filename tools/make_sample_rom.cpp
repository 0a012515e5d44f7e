// Command-line tool that writes a generated sample ROM image: make_sample_rom OUT [--seed N]
// [--size BYTES] [--probe], the last for the probe ROM that runs on an SNES emulator.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include "tools/sample_rom.h"

namespace {

constexpr int kUsageStatus = 2;
constexpr char kUsage[] = "Usage: make_sample_rom OUT.sfc [--seed N] [--size BYTES] [--probe]\n";

constexpr unsigned long long kDefaultSeed = 1;

// The answer to --help: the usage, then what each option does, with the defaults that main uses.
std::string Help() {
  return std::string(kUsage) +
         "Writes OUT.sfc, a generated ROM image in the game's layout (never a real game).\n"
         "  --seed N       the seed of its pseudo-random bytes and headers (default " +
         std::to_string(kDefaultSeed) +
         ")\n                 (one seed and size always give the same image)\n"
         "  --size BYTES   its length (default " +
         std::to_string(kDefaultSampleRomSize) + "; at least " +
         std::to_string(kMinimumSampleRomSize) +
         ")\n"
         "  --probe        a ROM that runs on an SNES emulator and copies each room's\n"
         "                 header to battery RAM (default: a plain sample ROM)\n"
         "Numbers are decimal, or hexadecimal after 0x.\n";
}

// Says what is wrong with the command line, and how it goes, on standard error.
int RefuseArguments(const std::string& problem) {
  std::fprintf(stderr, "make_sample_rom: %s\n%s", problem.c_str(), kUsage);
  return kUsageStatus;
}

// A whole number in decimal, or in hexadecimal after 0x; no sign, no blanks, no exponent. A leading
// zero is decimal too (010 is ten), not octal as strtoull's base 0 would read it.
bool ParseCount(const char* text, unsigned long long& number) {
  const bool hexadecimal = (text[0] == '0' && (text[1] == 'x' || text[1] == 'X'));
  if (hexadecimal) text += 2;
  if (!std::isxdigit(static_cast<unsigned char>(*text))) return false;
  char* end = nullptr;
  errno = 0;
  number = std::strtoull(text, &end, hexadecimal ? 16 : 10);
  return *end == '\0' && errno == 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Asked for, the usage and the options are the answer: on standard output, with success.
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    std::fputs(Help().c_str(), stdout);
    return 0;
  }
  const char* out = nullptr;
  unsigned long long seed = kDefaultSeed;
  unsigned long long size = kDefaultSampleRomSize;
  bool probe = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--probe") == 0) {
      probe = true;
      continue;
    }
    const bool isSeed = std::strcmp(argv[i], "--seed") == 0;
    if (isSeed || std::strcmp(argv[i], "--size") == 0) {
      if (i + 1 == argc) return RefuseArguments(std::string(argv[i]) + " needs a value");
      if (!ParseCount(argv[++i], isSeed ? seed : size)) {
        return RefuseArguments(std::string(argv[i - 1]) + " takes a whole number, not " + argv[i]);
      }
    } else if (argv[i][0] == '-') {
      return RefuseArguments(std::string("unknown option ") + argv[i]);
    } else if (out != nullptr) {
      return RefuseArguments(std::string("one output name only, not also ") + argv[i]);
    } else {
      out = argv[i];
    }
  }
  if (out == nullptr) return RefuseArguments("no output name");
  if (size < kMinimumSampleRomSize) {
    return RefuseArguments("the size must be at least " + std::to_string(kMinimumSampleRomSize) +
                           " bytes");
  }
  try {
    const auto image = probe ? MakeProbeRom(seed, static_cast<std::size_t>(size))
                             : MakeSampleRom(seed, static_cast<std::size_t>(size));
    std::FILE* file = std::fopen(out, "wb");
    const bool written =
        file != nullptr && std::fwrite(image.data(), 1, image.size(), file) == image.size();
    if (file == nullptr || std::fclose(file) != 0 || !written) {
      std::fprintf(stderr, "make_sample_rom: could not write %s\n", out);
      return EXIT_FAILURE;
    }
  } catch (const std::exception&) {  // std::bad_alloc, or std::length_error beyond any memory
    std::fprintf(stderr, "make_sample_rom: not enough memory for %llu bytes\n", size);
    return EXIT_FAILURE;
  }
  return EXIT_SUCCESS;
}
