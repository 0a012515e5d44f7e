// Unit tests of the BPS encoder: its patches, applied by the tests' own reading of the format, give
// the new ROM byte for byte, stay small, and are refused by their CRCs when damaged.
#include "patch/bps_patch.h"

#include <gtest/gtest.h>

#include <iostream>
#include <optional>
#include <string>

#include "patch/crc32.h"
#include "tests/fixtures.h"

namespace {

// Applies `patch` to `source` as the format describes it, independently of the encoder; nothing
// when the patch is malformed or any of its three CRCs is wrong.
std::optional<Bytes> ApplyBps(const Bytes& source, const Bytes& patch) {
  if (patch.size() < 4 + 3 + 12 || std::string(patch.begin(), patch.begin() + 4) != "BPS1") {
    return std::nullopt;
  }
  const std::size_t end = patch.size() - 12;
  std::size_t at = 4;
  bool bad = false;
  const auto Number = [&]() -> std::uint64_t {
    std::uint64_t data = 0, shift = 1;
    for (;;) {
      if (at >= end) {
        bad = true;
        return 0;
      }
      const std::uint8_t x = patch[at++];
      data += (x & 0x7F) * shift;
      if (x & 0x80) return data;
      shift <<= 7;
      data += shift;
    }
  };
  const auto Word = [&](std::size_t offset) {
    return std::uint32_t{patch[offset]} | std::uint32_t{patch[offset + 1]} << 8 |
           std::uint32_t{patch[offset + 2]} << 16 | std::uint32_t{patch[offset + 3]} << 24;
  };
  const std::uint64_t sourceSize = Number();
  const std::uint64_t targetSize = Number();
  at += Number();  // metadata
  if (bad || sourceSize != source.size() || Word(end) != Crc32(source.data(), source.size()) ||
      Word(end + 8) != Crc32(patch.data(), end + 8)) {
    return std::nullopt;
  }
  Bytes target;
  std::uint64_t sourceAt = 0, targetAt = 0;
  const auto Step = [&](std::uint64_t& cursor) {
    const std::uint64_t data = Number();
    cursor += (data & 1) ? -(data >> 1) : (data >> 1);
  };
  while (at < end && !bad) {
    const std::uint64_t action = Number();
    const std::uint64_t length = (action >> 2) + 1;
    for (std::uint64_t k = 0; k < length && !bad; ++k) {
      switch (action & 3) {
        case 0:
          bad = target.size() >= source.size();
          if (!bad) target.push_back(source[target.size()]);
          break;
        case 1:
          bad = at >= end;
          if (!bad) target.push_back(patch[at++]);
          break;
        case 2:
          if (k == 0) Step(sourceAt);
          bad = sourceAt >= source.size();
          if (!bad) target.push_back(source[sourceAt++]);
          break;
        default:
          if (k == 0) Step(targetAt);
          bad = targetAt >= target.size();
          if (!bad) target.push_back(target[targetAt++]);
      }
    }
  }
  if (bad || target.size() != targetSize || Word(end + 4) != Crc32(target.data(), target.size())) {
    return std::nullopt;
  }
  return target;
}

Bytes Patch(const Bytes& source, const Bytes& target) {
  return MakeBpsPatch(source.data(), source.size(), target.data(), target.size());
}

TEST(Crc32, IsTheStandardOne) {
  const std::string check = "123456789";
  EXPECT_EQ(Crc32(reinterpret_cast<const std::uint8_t*>(check.data()), check.size()), 0xCBF43926u);
  EXPECT_EQ(Crc32(nullptr, 0), 0u);
}

// Eight bytes a step or one, at any length and split anywhere, the CRC is the bit-wise one.
TEST(Crc32, AgreesWithTheBitWiseDefinitionAtEveryLengthAndSplit) {
  const auto bitWise = [](const Bytes& bytes, std::size_t size) {
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i) {
      crc ^= bytes[i];
      for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
  };
  const Bytes sample = SampleRom(97);
  const Bytes bytes(sample.begin() + 0x27500, sample.begin() + 0x27500 + 41);
  for (std::size_t size = 0; size <= bytes.size(); ++size) {
    EXPECT_EQ(Crc32(bytes.data(), size), bitWise(bytes, size)) << size;
    for (std::size_t split : {std::size_t{1}, std::size_t{3}, std::size_t{9}}) {
      if (split > size) continue;
      EXPECT_EQ(Crc32(bytes.data() + split, size - split, Crc32(bytes.data(), split)),
                bitWise(bytes, size))
          << size << " split at " << split;
    }
  }
}

struct Source {
  std::size_t size;
  bool copierHeader;
  // Whether the source is itself a rebuilt ROM, opened again to edit its exits.
  bool rebuilt = false;
};

class MakeBpsPatchOfANewRom : public ::testing::TestWithParam<Source> {};

// The patch of a source to its new ROM, with a few exits edited, gives the new ROM byte for byte.
TEST_P(MakeBpsPatchOfANewRom, GivesItByteForByte) {
  const Source& param = GetParam();
  const std::size_t romStart = param.copierHeader ? 0x200 : 0;
  const Bytes original = SampleRom(90 + param.size / 0x100000, param.size, param.copierHeader);
  RoomHeaders headers = HeadersAtPointers(original, romStart);
  const Bytes source = param.rebuilt ? ExpectedNewRom(original, headers, romStart) : original;
  for (std::size_t room : {3u, 100u, 319u}) headers[room][9] = static_cast<std::uint8_t>(room + 7);
  const Bytes target = ExpectedNewRom(original, headers, romStart);
  const Bytes patch = Patch(source, target);
  const std::optional<Bytes> applied = ApplyBps(source, patch);
  ASSERT_TRUE(applied.has_value());
  EXPECT_TRUE(*applied == target);
  if (param.size == 0x100000 && !param.copierHeader) {
    EXPECT_LT(patch.size(), 16u * 1024) << "the patch of a 1 MiB source";
    std::cout << "[ patch    ] 1 MiB source to its new ROM: " << patch.size() << " bytes\n";
  }
}

INSTANTIATE_TEST_SUITE_P(Sizes, MakeBpsPatchOfANewRom,
                         ::testing::Values(Source{0x100000, false}, Source{0x100000, true},
                                           Source{0x200000, false}, Source{0x400000, true},
                                           Source{0x800000, false}, Source{0x800000, true},
                                           Source{0x100000, false, true},
                                           Source{0x400000, true, true}));

// Any change of the patch is caught by its CRCs, and an edge of the format by its bounds.
TEST(MakeBpsPatch, DamagedPatchesAreRefusedByTheApplier) {
  const Bytes source = SampleRom(95);
  const Bytes target = ExpectedNewRom(source, HeadersAtPointers(source));
  const Bytes patch = Patch(source, target);
  ASSERT_TRUE(ApplyBps(source, patch).has_value());
  Bytes truncated(patch.begin(), patch.end() - 1);
  EXPECT_FALSE(ApplyBps(source, truncated).has_value());
  for (std::size_t at : {std::size_t{5}, patch.size() / 2, patch.size() - 13, patch.size() - 1}) {
    Bytes altered = patch;
    altered[at] ^= 0x01;
    EXPECT_FALSE(ApplyBps(source, altered).has_value()) << at;
  }
  Bytes otherSource = source;
  otherSource[0] ^= 0xFF;
  EXPECT_FALSE(ApplyBps(otherSource, patch).has_value());
}

// Sources and targets of any sizes, equal, empty or unlike, give patches that apply.
TEST(MakeBpsPatch, EdgesOfSizeApply) {
  const Bytes sample = SampleRom(96);
  const Bytes cases[][2] = {
      {Bytes(), Bytes()},
      {Bytes(), Bytes(1000, 0xFF)},
      {Bytes(500, 1), Bytes()},
      {sample, sample},
      {Bytes(sample.begin(), sample.begin() + 1000), sample},
      {sample, Bytes(sample.begin(), sample.begin() + 1000)},
      {Bytes(64, 7), Bytes{1, 2, 3, 7, 7, 7, 7, 7, 7, 7, 7, 7, 9}},
  };
  for (const auto& [from, to] : cases) {
    const std::optional<Bytes> applied = ApplyBps(from, Patch(from, to));
    ASSERT_TRUE(applied.has_value()) << from.size() << " to " << to.size();
    EXPECT_TRUE(*applied == to) << from.size() << " to " << to.size();
  }
}

}  // namespace
