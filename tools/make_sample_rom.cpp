// Command-line tool that writes a generated sample ROM image: make_sample_rom OUT [--seed N]
// [--size BYTES].
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/sample_rom.h"

namespace {

int PrintUsage() {
  std::printf("Usage: make_sample_rom OUT.sfc [--seed N] [--size BYTES]\n");
  return EXIT_FAILURE;
}

bool ParseCount(const char* text, unsigned long long& number) {
  char* end = nullptr;
  number = std::strtoull(text, &end, 0);
  return end != text && *end == '\0';
}

}  // namespace

int main(int argc, char** argv) {
  const char* out = nullptr;
  unsigned long long seed = 1;
  unsigned long long size = kDefaultSampleRomSize;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--seed") == 0 && i + 1 < argc) {
      if (!ParseCount(argv[++i], seed)) return PrintUsage();
    } else if (std::strcmp(argv[i], "--size") == 0 && i + 1 < argc) {
      if (!ParseCount(argv[++i], size)) return PrintUsage();
    } else if (out == nullptr && argv[i][0] != '-') {
      out = argv[i];
    } else {
      return PrintUsage();
    }
  }
  if (out == nullptr) return PrintUsage();
  if (size < kMinimumSampleRomSize) {
    std::printf("The size must be at least %zu bytes\n", kMinimumSampleRomSize);
    return EXIT_FAILURE;
  }
  const auto image = MakeSampleRom(seed, static_cast<std::size_t>(size));
  std::FILE* file = std::fopen(out, "wb");
  const bool written =
      file != nullptr && std::fwrite(image.data(), 1, image.size(), file) == image.size();
  if (file == nullptr || std::fclose(file) != 0 || !written) {
    std::printf("Could not write %s\n", out);
    return EXIT_FAILURE;
  }
  return EXIT_SUCCESS;
}
