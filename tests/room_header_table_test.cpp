// Reading the source room header table: the accepted layouts and every refusal.
#include "rom/room_header_table.h"

#include <gtest/gtest.h>

#include <functional>

#include "rom/new_rom_image.h"
#include "tests/fixtures.h"

namespace {

// A sample ROM as the rebuild writes it, built independently by the tests' fixtures.
Bytes Rebuilt() {
  const Bytes source = SampleRom(6);
  return ExpectedNewRom(source, HeadersAtPointers(source));
}

RoomHeaderTableResult Read(const Bytes& image) {
  return ReadRoomHeaderTable(image.data(), image.size());
}

TEST(ReadRoomHeaderTable, ReadsFourteenBytesAtEveryRoomsPointer) {
  for (std::uint64_t seed : {1, 2, 3}) {
    const Bytes image = SampleRom(seed);
    const RoomHeaderTableResult result = Read(image);
    ASSERT_TRUE(result.ok) << result.failure;
    EXPECT_EQ(result.table.romStart, 0u);
    EXPECT_EQ(result.table.headers, HeadersAtPointers(image));
  }
}

// Headers stored shorter than 14 bytes share their tail with the next header, rooms that share
// a pointer share the whole header, and room 319 is read like every other room.
TEST(ReadRoomHeaderTable, ShortAndSharedHeadersAndTheLastRoom) {
  Bytes image(0x30000, 0xEE);
  for (std::size_t i = 0; i < 40; ++i) image[0x27782 + i] = static_cast<std::uint8_t>(i + 1);
  for (std::size_t room = 0; room < 320; ++room) SetPointer(image, room, 0xF782 + 5);
  SetPointer(image, 0, 0xF782);    // stored in 5 bytes
  SetPointer(image, 200, 0xF782);  // shares room 0's header, far away in room order
  SetPointer(image, 319, 0xF782 + 20);

  const RoomHeaderTableResult result = Read(image);
  ASSERT_TRUE(result.ok) << result.failure;
  const RoomHeader room0 = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
  const RoomHeader room1 = {6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
  const RoomHeader room319 = {21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34};
  EXPECT_EQ(result.table.headers[0], room0);
  EXPECT_EQ(result.table.headers[1], room1);
  EXPECT_EQ(result.table.headers[2], room1);
  EXPECT_EQ(result.table.headers[200], room0);
  EXPECT_EQ(result.table.headers[319], room319);
}

TEST(ReadRoomHeaderTable, AcceptsAHeaderEndingExactlyAtTheEndOfTheFile) {
  Bytes image = SampleRom(4);
  image.resize(HeadersEnd(image));
  const RoomHeaderTableResult result = Read(image);
  ASSERT_TRUE(result.ok) << result.failure;
  EXPECT_EQ(result.table.headers, HeadersAtPointers(image));
}

TEST(ReadRoomHeaderTable, ReadsTheRomBehindACopierHeader) {
  const Bytes plain = SampleRom(5);
  const Bytes copier = SampleRom(5, 0x100000, true);
  const RoomHeaderTableResult result = Read(copier);
  ASSERT_TRUE(result.ok) << result.failure;
  EXPECT_EQ(result.table.romStart, 0x200u);
  EXPECT_EQ(result.table.headers, HeadersAtPointers(plain));
}

// The export reads only the part of the file that holds the table and the headers.
TEST(ReadRoomHeaderTable, NeedsOnlyTheStartOfTheFile) {
  for (bool copierHeader : {false, true}) {
    const Bytes image = SampleRom(13, 0x100000, copierHeader);
    const RoomHeaderTableResult whole = Read(image);
    const RoomHeaderTableResult start =
        ReadRoomHeaderTable(image.data(), kRoomHeaderTableLeadingBytes, image.size());
    ASSERT_TRUE(whole.ok && start.ok) << start.failure;
    EXPECT_EQ(start.table.romStart, whole.table.romStart);
    EXPECT_EQ(start.table.headers, whole.table.headers);
  }
}

// A file whose own table is in place is judged as it stands, even at a copier header's length.
TEST(ReadRoomHeaderTable, CopierHeaderLengthAloneDoesNotShiftTheRom) {
  Bytes image = SampleRom(6, 0x100200);
  const RoomHeaderTableResult result = Read(image);
  ASSERT_TRUE(result.ok) << result.failure;
  EXPECT_EQ(result.table.romStart, 0u);
}

struct Refusal {
  const char* name;
  std::function<Bytes()> image;
  const char* failure;
};

void PrintTo(const Refusal& param, std::ostream* out) { *out << param.name; }

class ReadRoomHeaderTableRefuses : public ::testing::TestWithParam<Refusal> {};

// The page, which opens rebuilt ROMs, refuses every other file with the same message.
TEST_P(ReadRoomHeaderTableRefuses, WithItsMessage) {
  const Bytes image = GetParam().image();
  const RoomHeaderTableResult result = Read(image);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.failure, GetParam().failure);
  if (std::string(GetParam().failure).find("already been rebuilt") != std::string::npos) return;
  const RoomHeaderTableResult opening =
      ReadRoomHeaderTable(image.data(), image.size(), RebuiltRoms::kOpen);
  EXPECT_FALSE(opening.ok);
  EXPECT_EQ(opening.failure, GetParam().failure);
}

INSTANTIATE_TEST_SUITE_P(
    Images, ReadRoomHeaderTableRefuses,
    ::testing::Values(Refusal{"EmptyFile", [] { return Bytes(); },
                              "This seems to be the wrong ROM, can not proceed\n"
                              "File pointer: 161024 RoomHeaderPointers[0]: 0"},
                      Refusal{"EndsInsideTheFirstEntry", [] { return Bytes(0x27503, 0x82); },
                              "This seems to be the wrong ROM, can not proceed\n"
                              "File pointer: 161024 RoomHeaderPointers[0]: 0"},
                      Refusal{"FirstPointerOfARebuiltRom",
                              [] {
                                Bytes image = SampleRom(7);
                                SetPointer(image, 0, 0x8000);
                                return image;
                              },
                              "This seems to be the wrong ROM, can not proceed\n"
                              "File pointer: 161026 RoomHeaderPointers[0]: 32768"},
                      Refusal{"RebuiltRom", [] { return Rebuilt(); },
                              "This seems to be the wrong ROM, can not proceed\n"
                              "File pointer: 161026 RoomHeaderPointers[0]: 32768\n"
                              "This ROM has already been rebuilt: rebuild from the original ROM"},
                      // Only the whole layout is a rebuilt ROM: not without its bank byte, nor
                      // with its header block cut short.
                      Refusal{"RebuiltRomWithoutItsBankByte",
                              [] {
                                Bytes image = Rebuilt();
                                image[0xB5E7] = 0x3E;
                                return image;
                              },
                              "This seems to be the wrong ROM, can not proceed\n"
                              "File pointer: 161026 RoomHeaderPointers[0]: 32768"},
                      Refusal{"RebuiltRomCutShort",
                              [] {
                                Bytes image = Rebuilt();
                                image.resize(kBlockAt + 320 * 14 - 1);
                                return image;
                              },
                              "This seems to be the wrong ROM, can not proceed\n"
                              "File pointer: 161026 RoomHeaderPointers[0]: 32768"},
                      // Its table is shown where it was found, behind the copier header.
                      Refusal{"RebuiltRomBehindACopierHeader",
                              [] {
                                const Bytes source = SampleRom(14, 0x100000, true);
                                return ExpectedNewRom(source, HeadersAtPointers(source, 0x200),
                                                      0x200);
                              },
                              "This seems to be the wrong ROM, can not proceed\n"
                              "File pointer: 161538 RoomHeaderPointers[0]: 32768\n"
                              "This ROM has already been rebuilt: rebuild from the original ROM"},
                      Refusal{"CopierHeaderInFrontOfAWrongRom",
                              [] {
                                Bytes image = SampleRom(8, 0x100000, true);
                                SetPointer(image, 0, 0x1234, 0x200);
                                SetPointer(image, 0, 0xABCD);
                                return image;
                              },
                              "This seems to be the wrong ROM, can not proceed\n"
                              "File pointer: 161026 RoomHeaderPointers[0]: 43981"},
                      Refusal{"CopierHeaderButNotItsLength",
                              [] {
                                Bytes image = SampleRom(9, 0x100000, true);
                                image.pop_back();
                                SetPointer(image, 0, 0x0102);
                                return image;
                              },
                              "This seems to be the wrong ROM, can not proceed\n"
                              "File pointer: 161026 RoomHeaderPointers[0]: 258"},
                      Refusal{"EndsInsideTheTable",
                              [] {
                                Bytes image = SampleRom(10);
                                image.resize(kTableAt + 639);
                                return image;
                              },
                              "File pointer is at the wrong position, can not proceed"},
                      Refusal{"HeaderOneBytePastTheEnd",
                              [] {
                                Bytes image = SampleRom(11);
                                image.resize(HeadersEnd(image) - 1);
                                return image;
                              },
                              "The ROM file ends inside the room headers, can not proceed"},
                      Refusal{"PointerPastTheEndOfAShortFile",
                              [] {
                                Bytes image = SampleRom(12);
                                image.resize(0x28000);
                                SetPointer(image, 319, 0xFFFF);
                                return image;
                              },
                              "The ROM file ends inside the room headers, can not proceed"}),
    [](const auto& info) { return std::string(info.param.name); });

// A stream's length is unknown, so only the bytes read show that a rebuilt ROM's block is whole:
// judged as the file of that length is, a stream cut short is no rebuilt ROM.
TEST(ReadRoomHeaderTable, JudgesARebuiltStreamByTheBytesItHolds) {
  const std::string third = "This ROM has already been rebuilt";
  for (const bool copierHeader : {false, true}) {
    SCOPED_TRACE(copierHeader ? "behind a copier header" : "without a copier header");
    const std::size_t romStart = copierHeader ? 0x200 : 0;
    const Bytes source = SampleRom(15, 0x100000, copierHeader);
    const Bytes rebuilt = ExpectedNewRom(source, HeadersAtPointers(source, romStart), romStart);
    const std::size_t blockEnd = romStart + kBlockAt + 320 * 14;
    for (const std::size_t held : {kRoomHeaderTableLeadingBytes, blockEnd - 1, blockEnd}) {
      const RoomHeaderTableResult stream =
          ReadRoomHeaderTable(rebuilt.data(), held, kUnknownFileSize);
      // A stream that reaches the end of the block is judged as the whole file; one that ends
      // before it, as the file of its length.
      const RoomHeaderTableResult file =
          ReadRoomHeaderTable(rebuilt.data(), held, held == blockEnd ? rebuilt.size() : held);
      EXPECT_FALSE(stream.ok) << held;
      EXPECT_EQ(stream.failure, file.failure) << held;
      EXPECT_EQ(stream.failure.find(third) != std::string::npos, held == blockEnd) << held;
    }
  }
}

// Edits some exits of every kind, and one room's other bytes, which no text can change.
RoomHeaders Edited(RoomHeaders headers, std::uint8_t by) {
  for (std::size_t room : {0u, 7u, 161u, 319u}) {
    for (std::size_t k = 7; k < 14; ++k)
      headers[room][k] = static_cast<std::uint8_t>(headers[room][k] + by);
  }
  return headers;
}

struct RebuiltSource {
  std::size_t size;
  bool copierHeader;
};

class RebuiltRomOpened : public ::testing::TestWithParam<RebuiltSource> {};

// A rebuilt ROM opened again has the rows of its block as headers, and building it again with
// other exits gives what a rebuild of the original with those exits gives, while building it with
// its own gives it back unchanged.
TEST_P(RebuiltRomOpened, IsEditedInItsBlock) {
  const RebuiltSource& param = GetParam();
  const std::size_t romStart = param.copierHeader ? 0x200 : 0;
  const Bytes original = SampleRom(40 + param.size / 0x100000, param.size, param.copierHeader);
  const RoomHeaders first = Edited(HeadersAtPointers(original, romStart), 1);
  const Bytes rebuilt = ExpectedNewRom(original, first, romStart);

  const RoomHeaderTableResult read =
      ReadRoomHeaderTable(rebuilt.data(), rebuilt.size(), RebuiltRoms::kOpen);
  ASSERT_TRUE(read.ok) << read.failure;
  EXPECT_TRUE(read.table.rebuilt);
  EXPECT_EQ(read.table.romStart, romStart);
  EXPECT_EQ(read.table.headers, first);
  EXPECT_EQ(NewRomImageSize(rebuilt.size(), romStart), rebuilt.size());

  const auto build = [&](const RoomHeaders& headers) {
    const RomImage image =
        BuildNewRomImage(RomImage(rebuilt.begin(), rebuilt.end()), romStart, headers);
    return Bytes(image.begin(), image.end());
  };
  EXPECT_TRUE(build(read.table.headers) == rebuilt);
  const RoomHeaders second = Edited(first, 2);
  EXPECT_TRUE(build(second) == ExpectedNewRom(original, second, romStart));

  // Judged on its leading bytes and its size, as the page checks a large file first.
  const RoomHeaderTableResult start = ReadRoomHeaderTable(
      rebuilt.data(), kRoomHeaderTableLeadingBytes, rebuilt.size(), RebuiltRoms::kOpen);
  ASSERT_TRUE(start.ok) << start.failure;
  EXPECT_TRUE(start.table.rebuilt);
}

INSTANTIATE_TEST_SUITE_P(Sizes, RebuiltRomOpened,
                         ::testing::Values(RebuiltSource{0x100000, false},
                                           RebuiltSource{0x100000, true},
                                           RebuiltSource{0x200000, false},
                                           RebuiltSource{0x400000, true}));

// Bytes the rebuild keeps beside the block, other tools' work in its fill, stay as they are.
TEST(RebuiltRomOpened, KeepsEveryByteOutsideTheBlock) {
  const Bytes original = SampleRom(45);
  Bytes rebuilt = ExpectedNewRom(original, HeadersAtPointers(original));
  rebuilt.resize(rebuilt.size() + 0x8000, 0x00);  // a bank that another tool added behind the block
  for (std::size_t at : {std::size_t{0x150000}, kBlockAt - 1, kBlockAt + 320 * 14})
    rebuilt[at] = 0x5A;
  const RoomHeaderTableResult read =
      ReadRoomHeaderTable(rebuilt.data(), rebuilt.size(), RebuiltRoms::kOpen);
  ASSERT_TRUE(read.ok) << read.failure;
  const RoomHeaders edited = Edited(read.table.headers, 3);
  const RomImage built = BuildNewRomImage(RomImage(rebuilt.begin(), rebuilt.end()), 0, edited);
  Bytes expected = rebuilt;
  for (std::size_t room = 0; room < 320; ++room) {
    std::copy(edited[room].begin(), edited[room].end(), expected.begin() + kBlockAt + 14 * room);
  }
  EXPECT_TRUE(Bytes(built.begin(), built.end()) == expected);
}

// An original ROM is read as it always is, whichever way rebuilt ROMs are taken.
TEST(RebuiltRomOpened, LeavesAnOriginalRomAsItIs) {
  const Bytes image = SampleRom(46);
  const RoomHeaderTableResult read =
      ReadRoomHeaderTable(image.data(), image.size(), RebuiltRoms::kOpen);
  ASSERT_TRUE(read.ok) << read.failure;
  EXPECT_FALSE(read.table.rebuilt);
  EXPECT_EQ(read.table.headers, HeadersAtPointers(image));
}

// An exit's value replaces the low byte of the room number; the high byte stays.
TEST(ExitDestination, KeepsTheHighByteOfTheRoom) {
  EXPECT_EQ(ExitDestination(5, 32), 32u);
  EXPECT_EQ(ExitDestination(261, 32), 288u);
  EXPECT_EQ(ExitDestination(300, 0x50), 336u);  // beyond the last room
}

}  // namespace
