// RoomHeaders.txt: the exported text, the files the import accepts and the ones it refuses.
#include "text/room_header_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string_view>

#include "tests/fixtures.h"

namespace {

// Only the rows matter to the text tests, so the ROM image they were read from is dropped at once.
// The seeds keep the rows of one test apart from those of another.
RoomHeaders SampleHeaders(std::uint64_t seed) { return HeadersAtPointers(SampleRom(seed)); }

// One way of cutting a text for the reader. The plans in ExpectAlikeInAnyPieces combine a piece
// size with the choice of handing over an empty piece first.
struct PiecePlan {
  std::size_t size;  // 0 for the whole text in one piece
  // An empty piece is no end of the text: with this set, one goes in ahead of each piece and must
  // leave the verdict alone.
  bool emptyPieceBefore;
};

// Feeds `text` to a fresh reader cut as `plan` says, and checks that the reader, once it has said
// stop, says so to every later piece and ends with a refusal.
RoomHeaderTextResult ReadInPieces(std::string_view text, const RoomHeaders& headers,
                                  PiecePlan plan) {
  // A reader carries its state from piece to piece, so each text needs a fresh one.
  RoomHeaderTextReader reader;
  bool stopped = false;
  // An empty text with size 0 leaves the step at 0, which does no harm: the loop below is then not
  // entered at all.
  const std::size_t size = plan.size == 0 ? text.size() : plan.size;
  // Goes on to the end of the text even after a stop, because the pieces behind the stop are what
  // shows that the reader stays stopped.
  for (std::size_t at = 0; at < text.size(); at += size) {
    // The && leaves the real piece out when the reader refuses the empty one before it; either way
    // the answer for this step is a stop.
    const bool more = (!plan.emptyPieceBefore || ReadRoomHeaderTextPiece(reader, {})) &&
                      ReadRoomHeaderTextPiece(reader, text.substr(at, size));
    // Must come before the update of `stopped`: here it still tells of the earlier pieces only, so
    // the piece that causes the stop may itself answer false.
    EXPECT_FALSE(stopped && more) << "a piece at " << at << " was taken after the stop";
    stopped = stopped || !more;
  }
  const RoomHeaderTextResult result = FinishRoomHeaderText(reader, headers);
  // Holds in one direction only. A stop must end in a refusal, but a refusal needs no stop before
  // it: that rooms are lacking, for one, shows only when the text ends.
  EXPECT_FALSE(stopped && result.ok);
  return result;
}

// The verdict on `text` must not depend on how it is cut into pieces.
void ExpectAlikeInAnyPieces(const std::string& text, const RoomHeaders& headers) {
  // The verdict on the whole text is the yardstick here. Whether that verdict is the right one is
  // for the calling test to check.
  const RoomHeaderTextResult whole = ParseRoomHeaderText(text, headers);
  // Pieces of 1 byte split every CRLF and every byte-order mark. Pieces of 7 bytes cut the lines
  // at shifting places, with empty pieces in between. Size 0 sends the whole text through the
  // piecewise calls at once.
  for (const PiecePlan plan : {PiecePlan{1, false}, PiecePlan{7, true}, PiecePlan{0, false}}) {
    SCOPED_TRACE("pieces of " + std::to_string(plan.size) + " bytes");
    const RoomHeaderTextResult read = ReadInPieces(text, headers, plan);
    EXPECT_EQ(read.ok, whole.ok);
    EXPECT_EQ(read.line, whole.line);
    EXPECT_EQ(read.description, whole.description);
    // Compared for refused texts as well, so the rows in a refusal must not depend on the cuts
    // either.
    EXPECT_EQ(read.headers, whole.headers);
  }
}

// The expected text comes from the test fixtures, so the heading and the line layout are held
// against a second writing of the format.
TEST(FormatRoomHeaderText, WritesTheHeadingAndOneLinePerRoom) {
  for (std::uint64_t seed : {1, 2}) {
    const RoomHeaders headers = SampleHeaders(seed);
    EXPECT_EQ(FormatRoomHeaderText(headers), ExpectedExportText(headers));
  }
}

// Hand-made rows that pin the place of each bit. The 0xAA in bytes 0 to 6 would show up in the
// text if one of those bytes were printed.
TEST(FormatRoomHeaderText, ShowsBytesSevenToThirteen) {
  RoomHeaders headers{};
  // Byte 7 holds the first four planes, lowest bits first: 0x1B is 00 01 10 11 in binary, which
  // gives 3, 2, 1, 0. Byte 8 gives the fifth plane, 2. Bytes 9 to 13 are the values, 0x10 to 0x50,
  // printed in decimal as 16 to 80.
  headers[12] = {0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA, 0xAA,
                 0x1B, 0x02, 0x10, 0x20, 0x30, 0x40, 0x50};
  // 0xFF gives plane 3 four times. 0x06 is 110 in binary, and its two low bits give the 2 behind
  // 99; bit 2 must not reach the text.
  headers[13] = {0, 0, 0, 0, 0, 0, 0, 0xFF, 0x06, 255, 0, 9, 10, 99};  // byte 8 shows bits 0-1
  const std::string text = FormatRoomHeaderText(headers);
  EXPECT_NE(text.find("\n12:16-3,32-2,48-1,64-0,80-2\n13:255-3,0-3,9-3,10-3,99-2\n"),
            std::string::npos);
  // The 25 characters are the line feed before the last line, "319:", five pairs with four commas
  // (19 characters) and the final line feed. They show that the last room ends the text and has
  // its own line end.
  EXPECT_EQ(text.substr(text.size() - 25), "\n319:0-0,0-0,0-0,0-0,0-0\n");
  // One line feed for the heading and one for each of the 320 rooms, the last included.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 321);
}

TEST(ParseRoomHeaderText, TheExportReadsBackToTheSameRows) {
  for (std::uint64_t seed : {1, 2, 3, 4, 5}) {
    const RoomHeaders headers = SampleHeaders(seed);
    // The rows the text is read into have every bit that the text shows cleared, so the text
    // alone must bring them back.
    RoomHeaders cleared = headers;
    // Clears just what the text carries: byte 7, the two low bits of byte 8 and bytes 9 to 13. The
    // rest stays, because the import can take it only from the rows it is given.
    for (RoomHeader& header : cleared) {
      header[7] = 0;
      // Keeps bits 2 to 7, which the text does not show: 0xA7 becomes 0xA4, and the fifth plane
      // must bring back the 3.
      header[8] &= 0xFC;
      std::fill(header.begin() + 9, header.end(), 0);
    }
    const RoomHeaderTextResult result = ParseRoomHeaderText(FormatRoomHeaderText(headers), cleared);
    ASSERT_TRUE(result.ok) << result.line << ": " << result.description;
    EXPECT_EQ(result.headers, headers);
  }
}

// A change to the exported text that the import must take without any effect on the rows.
struct AcceptedFile {
  const char* name;
  // A plain function pointer is enough, since none of the lambdas in the table captures anything.
  std::string (*transform)(const std::string& exported);
};

// GoogleTest finds this overload by the type's namespace and prints the name in its messages in
// place of the raw bytes of the struct.
void PrintTo(const AcceptedFile& param, std::ostream* out) { *out << param.name; }

class ParseRoomHeaderTextAcceptsFile : public ::testing::TestWithParam<AcceptedFile> {};

// The text and the rows it is read into come from the same headers, so an accepted file must give
// back exactly those rows.
TEST_P(ParseRoomHeaderTextAcceptsFile, WithoutChangingARow) {
  const RoomHeaders headers = SampleHeaders(21);
  const std::string text = GetParam().transform(ExpectedExportText(headers));
  const RoomHeaderTextResult result = ParseRoomHeaderText(text, headers);
  ASSERT_TRUE(result.ok) << result.line << ": " << result.description;
  EXPECT_EQ(result.headers, headers);
}

// Puts the same files through the piecewise reader, where a CRLF, a byte-order mark or an
// end-of-file mark may be split or come last in a piece.
TEST_P(ParseRoomHeaderTextAcceptsFile, AlikeWhenReadInPieces) {
  const RoomHeaders headers = SampleHeaders(21);
  ExpectAlikeInAnyPieces(GetParam().transform(ExpectedExportText(headers)), headers);
}

// Replaces from left to right and goes on behind each replacement. Without that step, turning "\n"
// into "\r\n" would find the line feed just written again and never end. For the same reason
// `from` must not be empty.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = 0; (at = text.find(from, at)) != std::string::npos; at += to.size()) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// The name of each entry becomes part of the test's name, so it must be unique and made of letters
// and digits only. The blank at the end of file cases matters: one Ctrl-Z as the very last byte is
// dropped, after LF and after CRLF alike.
INSTANTIATE_TEST_SUITE_P(
    Files, ParseRoomHeaderTextAcceptsFile,
    ::testing::Values(
        AcceptedFile{"AsExported", [](const std::string& t) { return t; }},
        AcceptedFile{"CrLfLineEnds",
                     [](const std::string& t) { return ReplaceAll(t, "\n", "\r\n"); }},
        AcceptedFile{"ByteOrderMark", [](const std::string& t) { return "\xEF\xBB\xBF" + t; }},
        AcceptedFile{"NoFinalLineFeed",
                     [](const std::string& t) { return t.substr(0, t.size() - 1); }},
        AcceptedFile{"EndOfFileMark", [](const std::string& t) { return t + "\x1A"; }},
        AcceptedFile{"EndOfFileMarkAfterCrLf",
                     [](const std::string& t) { return ReplaceAll(t, "\n", "\r\n") + "\x1A"; }},
        AcceptedFile{"NoHeading", [](const std::string& t) { return t.substr(t.find('\n') + 1); }},
        AcceptedFile{"BlankAndCommentLinesBetween",
                     [](const std::string& t) {
                       // Puts four lines between rooms 99 and 100: an empty one, one of blanks
                       // with a CRLF end, a comment, and an indented comment opened by a single
                       // slash. None of them counts as a room.
                       return ReplaceAll(t, "\n100:", "\n\n \t\r\n// a note\n   /indented\n100:");
                     }}),
    [](const auto& info) { return std::string(info.param.name); });

struct AcceptedLine {
  const char* name;
  const char* line;  // for room 7, always values 1, 3, 4, 5, 6 with planes 2, 0, 1, 2, 3
};

void PrintTo(const AcceptedLine& param, std::ostream* out) { *out << param.name; }

class ParseRoomHeaderTextAcceptsLine : public ::testing::TestWithParam<AcceptedLine> {};

// Checks the stored bytes one by one, and by comparing all rows also that a changed line for room
// 7 touches no other room.
TEST_P(ParseRoomHeaderTextAcceptsLine, AndStoresItsExits) {
  RoomHeaders headers = SampleHeaders(22);
  // Sets known high bits and clears bits 0-1, so that both the kept bits and the newly stored
  // plane show in the result.
  headers[7][8] = 0xA4;
  const std::string text = ReplaceRoomLine(ExpectedExportText(headers), 7, GetParam().line);
  const RoomHeaderTextResult result = ParseRoomHeaderText(text, headers);
  ASSERT_TRUE(result.ok) << result.line << ": " << result.description;

  RoomHeaders expected = headers;
  // The planes 2, 0, 1, 2 from the lowest bits up: 2 + 0 + 16 + 128 = 0x92. The shifts bind
  // tighter than the |, so no brackets are needed.
  expected[7][7] = 2 | 0 << 2 | 1 << 4 | 2 << 6;
  expected[7][8] = 0xA7;  // bits 2 to 7 kept, the fifth plane in bits 0-1
  expected[7][9] = 1;
  expected[7][10] = 3;
  expected[7][11] = 4;
  expected[7][12] = 5;
  expected[7][13] = 6;
  EXPECT_EQ(result.headers, expected);
}

// Every spelling must store the same bytes. The blanks case ends in a CR, which forms a CRLF with
// the line's own line feed. The last case shows that a single slash right behind the exits opens a
// comment.
INSTANTIATE_TEST_SUITE_P(
    Lines, ParseRoomHeaderTextAcceptsLine,
    ::testing::Values(AcceptedLine{"Plain", "7:1-2,3-0,4-1,5-2,6-3"},
                      AcceptedLine{"BlanksAroundEverything",
                                   " 7 :\t1 - 2 , 3-0 ,4- 1,5 -2, 6 - 3 \t\r"},
                      AcceptedLine{"LeadingZeros", "007:001-02,003-0,004-01,005-2,0006-3"},
                      AcceptedLine{"TrailingComment", "7:1-2,3-0,4-1,5-2,6-3 // the boss room"},
                      AcceptedLine{"CommentRightBehind", "7:1-2,3-0,4-1,5-2,6-3/x"}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusedFile {
  const char* name;
  std::function<std::string(const std::string& exported)> text;
  std::size_t line;
  std::string description;
};

void PrintTo(const RefusedFile& param, std::ostream* out) { *out << param.name; }

class ParseRoomHeaderTextRefuses : public ::testing::TestWithParam<RefusedFile> {};

// Compares the whole message, since the line, the field and the offending character are what lets
// a user find the place in the file.
TEST_P(ParseRoomHeaderTextRefuses, NamingTheLineAndTheField) {
  const RoomHeaders headers = SampleHeaders(23);
  const RoomHeaderTextResult result =
      ParseRoomHeaderText(GetParam().text(ExpectedExportText(headers)), headers);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.line, GetParam().line);
  EXPECT_EQ(result.description, GetParam().description);
}

// A refusal must name the same line and use the same words wherever the cuts fall, even in the
// middle of a number or a line end.
TEST_P(ParseRoomHeaderTextRefuses, AlikeWhenReadInPieces) {
  const RoomHeaders headers = SampleHeaders(23);
  ExpectAlikeInAnyPieces(GetParam().text(ExpectedExportText(headers)), headers);
}

// `text` as Windows saves it in UTF-16, behind its byte-order mark.
std::string Utf16(const std::string& text, const std::string& mark, bool bigEndian) {
  // Widens one byte at a time, which is right for ASCII only: '7' becomes 37 00 in little-endian
  // order and 00 37 in big-endian order.
  std::string wide = mark;
  for (char c : text) {
    // The braces build a string of exactly two characters. A NUL in a C string would end it
    // instead.
    wide += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
  }
  return wide;
}

// `text` as UTF-32 saves it, with or without its byte-order mark.
std::string Utf32(const std::string& text, bool mark, bool bigEndian) {
  const std::string nuls(3, '\0');
  std::string wide = !mark       ? ""
                     : bigEndian ? nuls.substr(0, 2) + "\xFE\xFF"
                                 : "\xFF\xFE" + nuls.substr(0, 2);
  for (char c : text) wide += bigEndian ? nuls + c : c + nuls;
  return wide;
}

const char kMarkHint[] =
    " (a byte-order mark, which most editors do not show: a file may begin with one, but this "
    "one stands elsewhere; delete it)";

const char kCarriageReturnInAComment[] =
    "a CR alone ends a line in the comment here, which so takes in the text after it; save the "
    "file with LF or CRLF line ends";

// Room 7 stands on line 9, behind the heading and rooms 0 to 6.
std::function<std::string(const std::string&)> Room7(const std::string& line) {
  // The line is captured by value, since the function runs long after the argument of Room7 is
  // gone. The line may itself hold a line feed, which makes two lines of it and moves the later
  // rooms down by one.
  return [line](const std::string& t) { return ReplaceRoomLine(t, 7, line); };
}

INSTANTIATE_TEST_SUITE_P(
    Files, ParseRoomHeaderTextRefuses,
    ::testing::Values(
        RefusedFile{"Value256", Room7("7:256-0,0-0,0-0,0-0,0-0"), 9,
                    "Hole/Warp value 256 is out of range 0-255"},
        RefusedFile{"Value300", Room7("7:0-0,300-0,0-0,0-0,0-0"), 9,
                    "Staircase1 value 300 is out of range 0-255"},
        RefusedFile{"HugeValue", Room7("7:0-0,0-0,0-0,0-0,99999999999999999999-0"), 9,
                    "Staircase4/Door2 value 999999999999... is out of range 0-255"},
        RefusedFile{"PaddedValue", Room7("7:00000000000000000000300-0,0-0,0-0,0-0,0-0"), 9,
                    "Hole/Warp value 300 is out of range 0-255"},
        RefusedFile{"PaddedHugeValue", Room7("7:0-0,0-0,0-0,0-0,000099999999999999999-0"), 9,
                    "Staircase4/Door2 value 999999999999... is out of range 0-255"},
        RefusedFile{"PaddedPlane", Room7("7:0-0,0-0,0-0004,0-0,0-0"), 9,
                    "Staircase2 plane 4 is out of range 0-3"},
        RefusedFile{
            "PaddedWrongRoomNumber", Room7("000000000000000000009:0-0,0-0,0-0,0-0,0-0"), 9,
            "RoomNr 9 where room 7 was expected (one line per room, rooms 0 to 319 in order)"},
        RefusedFile{
            "ZeroForRoomNumber", Room7("0000:0-0,0-0,0-0,0-0,0-0"), 9,
            "RoomNr 0 where room 7 was expected (one line per room, rooms 0 to 319 in order)"},
        RefusedFile{"Plane4", Room7("7:0-0,0-0,0-4,0-0,0-0"), 9,
                    "Staircase2 plane 4 is out of range 0-3"},
        RefusedFile{"NegativeValue", Room7("7:0-0,0-0,0-0,-1-2,0-0"), 9,
                    "expected Staircase3/Door1 value, found '-'"},
        RefusedFile{"NegativePlane", Room7("7:0-0,0-0,0-0,0-0,0--1"), 9,
                    "expected Staircase4/Door2 plane, found '-'"},
        RefusedFile{"FourPairs", Room7("7:0-0,0-0,0-0,0-0"), 9,
                    "expected ',' after Staircase3/Door1 plane, found end of line"},
        RefusedFile{"SixPairs", Room7("7:0-0,0-0,0-0,0-0,0-0,0-0"), 9,
                    "unexpected ',' after Staircase4/Door2 plane (a data line holds five pairs)"},
        RefusedFile{"TextAfterTheLastPlane", Room7("7:0-0,0-0,0-0,0-0,0-0 x"), 9,
                    "unexpected 'x' after Staircase4/Door2 plane"},
        // One line ended by a CR alone, which editors show as a line end of its own.
        RefusedFile{"CarriageReturnAloneEndsOneLine",
                    [](const std::string& t) {
                      std::string s = ReplaceRoomLine(t, 7, "@");
                      return s.replace(s.find("@\n"), 2, "7:0-0,0-0,0-0,0-0,0-0\r");
                    },
                    9,
                    "unexpected '8' after Staircase4/Door2 plane (a CR alone ends a line here; "
                    "save the file with LF or CRLF line ends)"},
        // A CR alone after the heading or a comment runs into the next line, which the comment
        // then swallows: the refusal is the comment's, on the line that holds the CR, since
        // editors show the line after it as a good one.
        RefusedFile{"CarriageReturnAloneAfterTheHeading",
                    [](const std::string& t) {
                      std::string s = t;
                      return s.replace(s.find('\n'), 1, "\r");
                    },
                    1, kCarriageReturnInAComment},
        RefusedFile{"CarriageReturnAloneAfterAComment", Room7("// a note\r7:0-0,0-0,0-0,0-0,0-0"),
                    9, kCarriageReturnInAComment},
        RefusedFile{"CarriageReturnAloneAfterACommentBehindTheExits",
                    [](const std::string& t) {
                      std::string s = ReplaceRoomLine(t, 7, "@");
                      return s.replace(s.find("@\n"), 2, "7:0-0,0-0,0-0,0-0,0-0 // a note\r");
                    },
                    9, kCarriageReturnInAComment},
        // Lines of CR alone, but for one LF at the end or in the middle.
        RefusedFile{"CarriageReturnsAloneButForALastLineFeed",
                    [](const std::string& t) {
                      std::string s = ReplaceAll(t, "\n", "\r");
                      return s.replace(s.size() - 1, 1, "\n");
                    },
                    1, "lines end with CR alone; save the file with LF or CRLF line ends"},
        RefusedFile{"CarriageReturnsAloneButForALineFeedInTheMiddle",
                    [](const std::string& t) {
                      std::string s = ReplaceAll(t, "\n", "\r");
                      return s.replace(s.find("\r150:"), 1, "\n");
                    },
                    1, "lines end with CR alone; save the file with LF or CRLF line ends"},
        // CRLF line ends are no CRs alone, whatever the error.
        RefusedFile{"CrlfWithAnErrorInTheFirstRoom",
                    [](const std::string& t) {
                      return ReplaceAll(ReplaceRoomLine(t, 0, "0:300-0,0-0,0-0,0-0,0-0"), "\n",
                                        "\r\n");
                    },
                    2, "Hole/Warp value 300 is out of range 0-255"},
        RefusedFile{"Letters", Room7("7:abc-0,0-0,0-0,0-0,0-0"), 9,
                    "expected Hole/Warp value, found 'a'"},
        RefusedFile{"DigitsThenLetter", Room7("7:16x-0,0-0,0-0,0-0,0-0"), 9,
                    "expected '-' after Hole/Warp value, found 'x'"},
        RefusedFile{"Hexadecimal", Room7("7:0-0,0x10-0,0-0,0-0,0-0"), 9,
                    "expected '-' after Staircase1 value, found 'x'"},
        RefusedFile{"NonAsciiByte", Room7("7:\xC3\xA4-0,0-0,0-0,0-0,0-0"), 9,
                    "expected Hole/Warp value, found byte 0xC3"},
        RefusedFile{"NoColon", Room7("7 0-0,0-0,0-0,0-0,0-0"), 9,
                    "expected ':' after RoomNr, found '0'"},
        RefusedFile{"NoRoomNumber", Room7(":0-0,0-0,0-0,0-0,0-0"), 9, "expected RoomNr, found ':'"},
        RefusedFile{
            "WrongRoomNumber", Room7("8:0-0,0-0,0-0,0-0,0-0"), 9,
            "RoomNr 8 where room 7 was expected (one line per room, rooms 0 to 319 in order)"},
        RefusedFile{
            "DeletedLine",
            [](const std::string& t) {
              std::string s = ReplaceRoomLine(t, 7, "@");
              return s.erase(s.find("@\n"), 2);
            },
            9, "RoomNr 8 where room 7 was expected (one line per room, rooms 0 to 319 in order)"},
        RefusedFile{
            "CommentedOutLine", Room7("//7:0-0,0-0,0-0,0-0,0-0"), 10,
            "RoomNr 8 where room 7 was expected (one line per room, rooms 0 to 319 in order)"},
        RefusedFile{
            "RepeatedLine", Room7("7:0-0,0-0,0-0,0-0,0-0\n7:0-0,0-0,0-0,0-0,0-0"), 10,
            "RoomNr 7 where room 8 was expected (one line per room, rooms 0 to 319 in order)"},
        RefusedFile{"Room320", [](const std::string& t) { return t + "320:0-0,0-0,0-0,0-0,0-0\n"; },
                    322, "a data line after room 319 (the file holds rooms 0 to 319)"},
        RefusedFile{"Only319Rooms",
                    [](const std::string& t) { return t.substr(0, t.rfind("319:")); }, 321,
                    "the file ends after 319 rooms; 320 are needed (rooms 0 to 319)"},
        RefusedFile{"RoomNumberBeyondAnyRoom", Room7("50000000:0-0,0-0,0-0,0-0,0-0"), 9,
                    "RoomNr 50000000 where room 7 was expected (one line per room, rooms 0 to "
                    "319 in order)"},
        RefusedFile{"Utf16LittleEndian",
                    [](const std::string& t) { return Utf16(t, "\xFF\xFE", false); }, 1,
                    "the file is UTF-16; save it as UTF-8 or ASCII"},
        RefusedFile{"Utf16BigEndian",
                    [](const std::string& t) { return Utf16(t, "\xFE\xFF", true); }, 1,
                    "the file is UTF-16; save it as UTF-8 or ASCII"},
        // Saved without a mark, in either order, and with a blank first line.
        RefusedFile{"Utf16LittleEndianWithoutMark",
                    [](const std::string& t) { return Utf16(t, "", false); }, 1,
                    "the file is UTF-16; save it as UTF-8 or ASCII"},
        RefusedFile{"Utf16BigEndianWithoutMark",
                    [](const std::string& t) { return Utf16(t, "", true); }, 1,
                    "the file is UTF-16; save it as UTF-8 or ASCII"},
        RefusedFile{"Utf16WithoutMarkFromABlankLine",
                    [](const std::string& t) { return Utf16("\n" + t, "", false); }, 1,
                    "the file is UTF-16; save it as UTF-8 or ASCII"},
        RefusedFile{"Utf16WithoutMarkFromABlankCrlfLine",
                    [](const std::string& t) { return Utf16("\r\n" + t, "", false); }, 1,
                    "the file is UTF-16; save it as UTF-8 or ASCII"},
        RefusedFile{"Utf16BigEndianWithoutMarkFromABlankCrlfLine",
                    [](const std::string& t) { return Utf16("\r\n" + t, "", true); }, 1,
                    "the file is UTF-16; save it as UTF-8 or ASCII"},
        // A comment that begins with a letter beyond ASCII: e acute, and Greek capital delta,
        // neither of whose bytes is a NUL.
        RefusedFile{"Utf16WithoutMarkFromALatinLetter",
                    [](const std::string&
                           t) { return std::string("/\0\xE9\0", 4) + Utf16("\n" + t, "", false); },
                    1, "the file is UTF-16; save it as UTF-8 or ASCII"},
        RefusedFile{
            "Utf16WithoutMarkFromAGreekLetter",
            [](const std::string&
                   t) { return std::string("\x94\x03/\0", 4) + Utf16("\n" + t, "", false); },
            1, "the file is UTF-16; save it as UTF-8 or ASCII"},
        RefusedFile{"Utf32LittleEndian", [](const std::string& t) { return Utf32(t, true, false); },
                    1, "the file is UTF-32; save it as UTF-8 or ASCII"},
        RefusedFile{"Utf32BigEndian", [](const std::string& t) { return Utf32(t, true, true); }, 1,
                    "the file is UTF-32; save it as UTF-8 or ASCII"},
        RefusedFile{"Utf32WithoutMark", [](const std::string& t) { return Utf32(t, false, false); },
                    1, "the file is UTF-32; save it as UTF-8 or ASCII"},
        RefusedFile{"Utf32BigEndianWithoutMark",
                    [](const std::string& t) { return Utf32(t, false, true); }, 1,
                    "the file is UTF-32; save it as UTF-8 or ASCII"},
        // What editors put in unseen: a no-break space, a second byte-order mark, one in mid-file.
        RefusedFile{"NoBreakSpace",
                    Room7("7:0-0,\xC2\xA0"
                          "1-0,0-0,0-0,0-0"),
                    9,
                    "expected Staircase1 value, found byte 0xC2 (a no-break space; type a plain "
                    "space instead)"},
        RefusedFile{"NoBreakSpaceAfterANumber", Room7("7:0-0,1\xC2\xA0-0,0-0,0-0,0-0"), 9,
                    "expected '-' after Staircase1 value, found byte 0xC2 (a no-break space; type "
                    "a plain space instead)"},
        RefusedFile{"SecondByteOrderMark",
                    [](const std::string& t) { return "\xEF\xBB\xBF\xEF\xBB\xBF" + t; }, 1,
                    std::string("expected RoomNr, found byte 0xEF") + kMarkHint},
        RefusedFile{"ByteOrderMarkInMidFile",
                    Room7("\xEF\xBB\xBF"
                          "7:0-0,0-0,0-0,0-0,0-0"),
                    9, std::string("expected RoomNr, found byte 0xEF") + kMarkHint},
        RefusedFile{"CarriageReturnsAlone",
                    [](const std::string& t) { return ReplaceAll(t, "\n", "\r"); }, 1,
                    "lines end with CR alone; save the file with LF or CRLF line ends"},
        RefusedFile{"EndOfFileMarkNotLast", [](const std::string& t) { return t + "\x1A\n"; }, 322,
                    "a data line after room 319 (the file holds rooms 0 to 319)"},
        RefusedFile{"EmptyFile", [](const std::string&) { return std::string(); }, 1,
                    "the file ends after 0 rooms; 320 are needed (rooms 0 to 319)"}),
    [](const auto& info) { return std::string(info.param.name); });

// Texts whose verdict hangs on bytes that a piece may not have brought yet: the marks at the start,
// a Ctrl-Z that may be the last byte, a CR on line 1 before any LF.
TEST(ReadRoomHeaderTextPiece, HoldsWhatOnlyLaterBytesSettle) {
  const RoomHeaders headers = SampleHeaders(24);
  const std::string exported = ExpectedExportText(headers);
  const std::string crOnly = ReplaceAll(exported.substr(exported.find('\n') + 1), "\n", "\r");
  const std::string crAlone = "lines end with CR alone; save the file with LF or CRLF line ends";
  // Beginnings of a mark are held back until the next byte or the end of the text. A lone 0xFF or
  // the first two bytes of the UTF-8 mark are then ordinary wrong bytes. A whole UTF-8 mark
  // followed by one Ctrl-Z leaves an empty text, with 0 rooms. Of two Ctrl-Z only the last is an
  // end mark, and the first is judged as data.
  const struct {
    std::string text;
    std::size_t line;
    std::string description;
  } cases[] = {
      {crOnly, 1, crAlone},
      // One LF at the end, after lines of CR alone, does not make the file one of LF line ends.
      {crOnly + "\n", 1, crAlone},
      {"\xFF", 1, "expected RoomNr, found byte 0xFF"},
      {"\xEF\xBB", 1, "expected RoomNr, found byte 0xEF"},
      {"\xEF\xBB\xBF\x1A", 1, "the file ends after 0 rooms; 320 are needed (rooms 0 to 319)"},
      {"\x1A\x1A", 1, "expected RoomNr, found byte 0x1A"},
      {exported + "\x1A\x1A", 322, "a data line after room 319 (the file holds rooms 0 to 319)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.description);
    const RoomHeaderTextResult result = ParseRoomHeaderText(c.text, headers);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.line, c.line);
    EXPECT_EQ(result.description, c.description);
    // The plan with pieces of one byte makes the reader wait at each of the undecided places.
    ExpectAlikeInAnyPieces(c.text, headers);
  }
}

// /dev/zero read through: the first piece settles it, on line 1 as a line too long, or, with CRs
// before the NULs, with the message that the file would get if it ended at the bound.
TEST(ReadRoomHeaderTextPiece, StopsAnEndlessLineAfterItsFirstPiece) {
  const std::string nuls(1 << 20, '\0');
  for (const std::string& start : {std::string(), std::string("\r\r")}) {
    RoomHeaderTextReader reader;
    EXPECT_FALSE(ReadRoomHeaderTextPiece(reader, start + nuls));
    EXPECT_FALSE(ReadRoomHeaderTextPiece(reader, nuls));
    const RoomHeaderTextResult result = FinishRoomHeaderText(reader, RoomHeaders{});
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.line, 1u);
    EXPECT_EQ(result.description,
              start.empty() ? "the line is longer than 65536 bytes"
                            : "lines end with CR alone; save the file with LF or CRLF line ends");
  }
}

// Line 3 is a 10 MiB comment, fed in pieces as the tool reads them: it costs no memory and no room.
TEST(ReadRoomHeaderTextPiece, SkipsAHugeCommentLine) {
  const RoomHeaders headers = SampleHeaders(25);
  const std::string exported = ExpectedExportText(headers);
  const std::size_t line3 = exported.find('\n', exported.find('\n') + 1) + 1;
  RoomHeaderTextReader reader;
  // Ends the piece right behind the slash, so the reader must remember across pieces that it is
  // inside a comment.
  EXPECT_TRUE(ReadRoomHeaderTextPiece(reader, exported.substr(0, line3) + "/"));
  const std::string comment(64 * 1024, 'x');
  // 160 pieces of 64 KiB each. The ASSERT ends the test at the first refusal, before the other
  // pieces repeat the failure.
  for (int piece = 0; piece < 160; ++piece) {  // 10 MiB
    ASSERT_TRUE(ReadRoomHeaderTextPiece(reader, comment));
  }
  // The line feed ends the comment, and the text goes on with room 1, which must still be the next
  // room expected.
  EXPECT_TRUE(ReadRoomHeaderTextPiece(reader, "\n" + exported.substr(line3)));
  const RoomHeaderTextResult result = FinishRoomHeaderText(reader, headers);
  ASSERT_TRUE(result.ok) << result.line << ": " << result.description;
  EXPECT_EQ(result.headers, headers);
}

// A data line is held up to the bound from its first non-blank; one whose content runs past it is
// too long wherever its excess lies, unless a comment begins within the bound. Blanks behind the
// content, and a comment, do not count: the content is judged as a short line is.
TEST(ParseRoomHeaderText, JudgesALongLineByItsFirstBytes) {
  const std::string exits = "1-2,3-0,4-1,5-2,6-3";
  const std::string tooLong =
      "the line is longer than " + std::to_string(kLongestRoomHeaderLine) + " bytes";
  const std::string filling(kLongestRoomHeaderLine - exits.size() - 2, ' ');
  const std::string crAlone =
      " (a CR alone ends a line here; save the file with LF or CRLF line ends)";
  const struct {
    const char* name;
    std::string line;         // for room 7, on line 9
    std::string description;  // "" when the file is accepted
  } cases[] = {
      {"BlanksInside", "7:" + std::string(70000, ' ') + exits, tooLong},
      // Blanks behind a whole data line are taken at any length, as a comment is; what follows
      // them is judged as on a short line.
      {"BlanksBehind", "7:" + exits + std::string(70000, ' '), ""},
      {"BlanksAndTabsBehindWithCrlf", "7:" + exits + std::string(70000, '\t') + " \r", ""},
      {"BlanksBehindThenAComment", "7:" + exits + std::string(70000, ' ') + "// the boss", ""},
      {"BlanksFromTheBoundOn", "7:" + filling + exits + std::string(70000, ' '), ""},
      {"BlanksBehindThenALetter", "7:" + exits + std::string(70000, ' ') + "x", tooLong},
      {"BlanksBehindThenASixthPair", "7:" + exits + std::string(70000, ' ') + ",1-1", tooLong},
      // A CR alone beyond the bound, which made the line long, is named.
      {"BlanksBehindThenACarriageReturnAlone",
       "7:" + exits + std::string(70000, ' ') + "\r8:" + exits, tooLong + crAlone},
      {"BlanksBehindAWrongLine", "7:300-2,3-0,4-1,5-2,6-3" + std::string(70000, ' '),
       "Hole/Warp value 300 is out of range 0-255"},
      {"BlanksBehindAWrongLineThenAComment",
       "7:300-2,3-0,4-1,5-2,6-3" + std::string(70000, ' ') + "// the boss",
       "Hole/Warp value 300 is out of range 0-255"},
      {"WrongLineWithALongComment", "8:" + exits + " // " + std::string(70000, 'x'),
       "RoomNr 8 where room 7 was expected (one line per room, rooms 0 to 319 in order)"},
      {"LettersOnly", std::string(70000, 'x'), tooLong},
      {"JustAtTheBound", "7:" + filling + exits, ""},
      {"OneBytePastTheBound", "7: " + filling + exits, tooLong},
      // A CRLF line end is no part of the line's length.
      {"JustAtTheBoundWithCrlf", "7:" + filling + exits + "\r", ""},
      {"OneBytePastTheBoundWithCrlf", "7: " + filling + exits + "\r", tooLong},
      {"CarriageReturnInsidePastTheBound", "7:\r" + filling + exits, tooLong + crAlone},
      {"CarriageReturnAndBlankBehindTheBound", "7:" + filling + exits + "\r ", ""},
      {"LeadingBlanksUncounted", std::string(70000, ' ') + "7:" + filling + exits, ""},
      {"LongComment", "7:" + exits + " /" + std::string(70000, 'x'), ""},
      {"WrongRoomBeforeBlanks", "8" + std::string(70000, ' ') + ":" + exits, tooLong},
      {"BadByteFirst", "7:" + std::string(70000, '\0'), tooLong},
  };
  const RoomHeaders headers = SampleHeaders(26);
  const std::string exported = ExpectedExportText(headers);
  const RoomHeaderTextResult plain =
      ParseRoomHeaderText(ReplaceRoomLine(exported, 7, "7:" + exits), headers);
  ASSERT_TRUE(plain.ok);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string text = ReplaceRoomLine(exported, 7, c.line);
    const RoomHeaderTextResult result = ParseRoomHeaderText(text, headers);
    EXPECT_EQ(result.ok, c.description.empty());
    if (result.ok) {
      EXPECT_EQ(result.headers, plain.headers);
    } else {
      EXPECT_EQ(result.line, 9u);
      EXPECT_EQ(result.description, c.description);
    }
    ExpectAlikeInAnyPieces(text, headers);
  }
}

// One field as the page's table takes it: the reader's rules and words for a single number.
TEST(ParseRoomExitField, TakesANumberInRangeOrNamesTheProblem) {
  struct Case {
    const char* text;
    std::size_t exit;
    bool plane;
    unsigned number;
    const char* error;
    bool hexadecimal = false;
  };
  const Case cases[] = {
      {"200", 0, false, 200, ""},
      {" 03 ", 4, true, 3, ""},
      {"0", 2, false, 0, ""},
      {"256", 0, false, 0, "Hole/Warp value 256 is out of range 0-255"},
      {"4", 1, true, 0, "Staircase1 plane 4 is out of range 0-3"},
      {"", 3, false, 0, "expected Staircase3/Door1 value, found end of line"},
      {"-1", 4, true, 0, "expected Staircase4/Door2 plane, found '-'"},
      {"12x", 2, false, 0, "unexpected 'x' after Staircase2 value"},
      // The hexadecimal view: values with or without 0x, the range said so; planes as ever.
      {"0x20", 1, false, 0x20, "", true},
      {" fF ", 0, false, 0xFF, "", true},
      {"0X1a", 4, false, 0x1A, "", true},
      {"0x100", 0, false, 0, "Hole/Warp value 0x100 is out of range 0x0-0xFF", true},
      {"0x000100", 0, false, 0, "Hole/Warp value 0x100 is out of range 0x0-0xFF", true},
      {"000256", 0, false, 0, "Hole/Warp value 256 is out of range 0-255"},
      // A hexadecimal number typed without 0x is named with it, as the view shows numbers.
      {"256", 0, false, 0, "Hole/Warp value 0x256 is out of range 0x0-0xFF", true},
      {"00fff", 2, false, 0, "Staircase2 value 0xfff is out of range 0x0-0xFF", true},
      {"0x", 1, false, 0, "unexpected 'x' after Staircase1 value", true},
      {"g", 3, false, 0, "expected Staircase3/Door1 value, found 'g'", true},
      {"a", 2, true, 0, "expected Staircase2 plane, found 'a'", true},
  };
  for (const Case& c : cases) {
    unsigned number = 99;
    EXPECT_EQ(ParseRoomExitField(c.text, c.exit, c.plane, number, c.hexadecimal), c.error)
        << c.text;
    if (*c.error == '\0') {
      EXPECT_EQ(number, c.number) << c.text;
    }
  }
}

// One line read on its own, as the page reads lines pasted into it: any room, each line by the
// reader's rules and words.
TEST(ParseRoomHeaderLine, ReadsABlankCommentOrDataLineOfAnyRoom) {
  struct Case {
    const char* line;
    bool hexadecimal;
    bool data;
    std::size_t room;
    RoomExit first;  // the Hole/Warp exit
    RoomExit last;   // the Staircase4/Door2 exit
    const char* error;
  };
  const Case cases[] = {
      {"", false, false, 0, {}, {}, ""},
      {" \t\r", false, false, 0, {}, {}, ""},
      {"//RoomNr:Hole/Warp-Plane,Staircase1-Plane", false, false, 0, {}, {}, ""},
      {"12:16-3,32-2,48-1,64-0,80-2", false, true, 12, {16, 3}, {80, 2}, ""},
      {"319:0-0,0-0,0-0,0-0,255-3\r", false, true, 319, {0, 0}, {255, 3}, ""},
      {"  7 : 1 - 2 , 3-0,4-0,5-0, 6 - 1 // the door", false, true, 7, {1, 2}, {6, 1}, ""},
      // The hexadecimal view: a number with 0x is hexadecimal, one without is the file's decimal.
      {"0x96:0x1F-1,32-2,48-1,64-0,0xff-2", true, true, 150, {31, 1}, {255, 2}, ""},
      {"12:16-3,32-2,48-1,64-0,80-2", true, true, 12, {16, 3}, {80, 2}, ""},
      {"0x140:0-0,0-0,0-0,0-0,0-0",
       true,
       false,
       0,
       {},
       {},
       "RoomNr 0x140 is out of range 0x0-0x13F"},
      {"0x96:0x1F-1,32-2,48-1,64-0,80-2",
       false,
       false,
       0,
       {},
       {},
       "expected ':' after RoomNr, found 'x'"},
      {"1:0x100-0,0-0,0-0,0-0,0-0",
       true,
       false,
       0,
       {},
       {},
       "Hole/Warp value 0x100 is out of range 0x0-0xFF"},
      {"320:0-0,0-0,0-0,0-0,0-0", false, false, 0, {}, {}, "RoomNr 320 is out of range 0-319"},
      {"1:0-0,300-0,0-0,0-0,0-0",
       false,
       false,
       0,
       {},
       {},
       "Staircase1 value 300 is out of range 0-255"},
      {"1:0-0,0-0,0-4,0-0,0-0", false, false, 0, {}, {}, "Staircase2 plane 4 is out of range 0-3"},
      {"1:0-0,0-0,0-0,0-0",
       false,
       false,
       0,
       {},
       {},
       "expected ',' after Staircase3/Door1 plane, found end of line"},
      {"1:0-0,0-0,0-0,0-0,0-0,0-0",
       false,
       false,
       0,
       {},
       {},
       "unexpected ',' after Staircase4/Door2 plane (a data line holds five pairs)"},
      {"1:0-0,0-0,0-0,0-0,0-0\r2:0-0,0-0,0-0,0-0,0-0",
       false,
       false,
       0,
       {},
       {},
       "unexpected '2' after Staircase4/Door2 plane (a CR alone ends a line here; save the file "
       "with LF or CRLF line ends)"},
      {"Room 1", false, false, 0, {}, {}, "expected RoomNr, found 'R'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    const RoomHeaderLineResult result = ParseRoomHeaderLine(c.line, c.hexadecimal);
    EXPECT_EQ(result.description, c.error);
    EXPECT_EQ(result.ok, *c.error == '\0');
    EXPECT_EQ(result.data, c.data);
    if (!c.data) continue;
    EXPECT_EQ(result.room, c.room);
    EXPECT_EQ(result.exits[0].value, c.first.value);
    EXPECT_EQ(result.exits[0].plane, c.first.plane);
    EXPECT_EQ(result.exits[kExitCount - 1].value, c.last.value);
    EXPECT_EQ(result.exits[kExitCount - 1].plane, c.last.plane);
  }
}

}  // namespace
