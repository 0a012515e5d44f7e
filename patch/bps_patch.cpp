// Writes BPS patches: a single pass over the target against the source at the same offsets.
#include "patch/bps_patch.h"

#include "patch/crc32.h"

namespace {

// Runs of one byte shorter than this are cheaper as literal bytes than as a copy.
constexpr std::size_t kShortestRun = 8;
// Bytes equal to the source for fewer than this many end no literal run.
constexpr std::size_t kShortestSourceRead = 4;

enum Action : std::uint64_t { kSourceRead = 0, kTargetRead = 1, kSourceCopy = 2, kTargetCopy = 3 };

// beat's number: seven bits a byte, low first, the last byte marked by bit 7; each further byte
// stands for one more step, so that every number has one code.
void AppendNumber(PatchBytes& patch, std::uint64_t number) {
  for (;;) {
    const std::uint8_t low = number & 0x7F;
    number >>= 7;
    if (number == 0) {
      patch.push_back(0x80 | low);
      return;
    }
    patch.push_back(low);
    --number;
  }
}

void AppendAction(PatchBytes& patch, Action action, std::size_t length) {
  AppendNumber(patch, ((static_cast<std::uint64_t>(length) - 1) << 2) | action);
}

void AppendWord(PatchBytes& patch, std::uint32_t word) {
  for (int shift = 0; shift < 32; shift += 8)
    patch.push_back(static_cast<std::uint8_t>(word >> shift));
}

// How many bytes from `at` equal the source's at the same offsets.
std::size_t SameAsSource(const std::uint8_t* source, std::size_t sourceSize,
                         const std::uint8_t* target, std::size_t targetSize, std::size_t at) {
  std::size_t end = at;
  while (end < targetSize && end < sourceSize && target[end] == source[end]) ++end;
  return end - at;
}

// How many bytes from `at` repeat the byte at `at`.
std::size_t RunLength(const std::uint8_t* target, std::size_t targetSize, std::size_t at) {
  std::size_t end = at;
  while (end < targetSize && target[end] == target[at]) ++end;
  return end - at;
}

}  // namespace

PatchBytes MakeBpsPatch(const std::uint8_t* source, std::size_t sourceSize,
                        const std::uint8_t* target, std::size_t targetSize) {
  PatchBytes patch = {'B', 'P', 'S', '1'};
  AppendNumber(patch, sourceSize);
  AppendNumber(patch, targetSize);
  AppendNumber(patch, 0);  // no metadata
  // Where the next TargetCopy reads, as beat keeps it between copies.
  std::size_t targetCopyAt = 0;
  std::size_t at = 0;
  while (at < targetSize) {
    const std::size_t same = SameAsSource(source, sourceSize, target, targetSize, at);
    // A few equal bytes inside changed ones are cheaper as part of the literal run.
    if (same >= kShortestSourceRead || (same > 0 && at + same == targetSize)) {
      AppendAction(patch, kSourceRead, same);
      at += same;
      continue;
    }
    const std::size_t run = RunLength(target, targetSize, at);
    if (run >= kShortestRun) {
      // One literal byte, then a copy of the output from that byte, which overlaps what it writes.
      AppendAction(patch, kTargetRead, 1);
      patch.push_back(target[at]);
      AppendAction(patch, kTargetCopy, run - 1);
      const long long step = static_cast<long long>(at) - static_cast<long long>(targetCopyAt);
      AppendNumber(patch,
                   (static_cast<std::uint64_t>(step < 0 ? -step : step) << 1) | (step < 0 ? 1 : 0));
      targetCopyAt = at + run - 1;
      at += run;
      continue;
    }
    // Literal bytes up to where the source agrees again for a while, or a long run begins.
    std::size_t end = at + 1;
    while (end < targetSize &&
           SameAsSource(source, sourceSize, target, targetSize, end) < kShortestSourceRead &&
           RunLength(target, targetSize, end) < kShortestRun) {
      ++end;
    }
    AppendAction(patch, kTargetRead, end - at);
    patch.insert(patch.end(), target + at, target + end);
    at = end;
  }
  AppendWord(patch, Crc32(source, sourceSize));
  AppendWord(patch, Crc32(target, targetSize));
  AppendWord(patch, Crc32(patch.data(), patch.size()));
  return patch;
}
