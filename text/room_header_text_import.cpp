// Reads RoomHeaders.txt, whole or in pieces, strictly back into bytes 7 to 13 of the room headers.
#include <algorithm>
#include <array>
#include <cstdio>
#include <memory>
#include <utility>

#include "text/room_header_text.h"

// The state of a read, behind RoomHeaderTextReader: the exits of the rooms read so far and at
// most one line of kLongestRoomHeaderLine bytes.
struct RoomHeaderTextReaderState {
  // kTrailingBlanks: a whole data line, judged, whose blanks ran past the longest line.
  // kSkipped: a comment, or the rest of a data line too long to hold whose verdict has fallen.
  enum class LinePart { kLeadingBlanks, kData, kTrailingBlanks, kSkipped };

  // The file's first bytes, held until they show whether it is UTF-32 or UTF-16, or whether a
  // mark of UTF-8 opens it.
  std::array<char, 4> firstBytes{};
  std::size_t firstByteCount = 0;
  bool firstBytesRead = false;
  // A Ctrl-Z at the end of what was fed, held until a later byte shows it is not the file's last.
  bool endOfFileMarkHeld = false;

  std::size_t lineNumber = 1;
  LinePart linePart = LinePart::kLeadingBlanks;
  // The data line so far from its first non-blank, while it is neither whole nor too long.
  std::string line;
  // Whether line 1 so far holds a CR: with no LF anywhere, that makes the file one of CR line ends.
  bool carriageReturnSeen = false;
  // The CRs of the current line, counted on lines 1 and 2 only; and whether one of them held two
  // or more, which only a CR alone gives: with at most one LF, a file of CR line ends.
  std::size_t carriageReturnsOnLine = 0;
  bool carriageReturnsAloneSeen = false;
  // Of the skipped part of the current line: its CRs, and whether it ends with one (a CRLF).
  std::size_t skippedCarriageReturns = 0;
  bool skippedEndsWithCarriageReturn = false;
  // The last line whose comment holds a CR alone, which runs on into the line after it: a refusal
  // of that line is the comment's, and names it.
  std::size_t commentLineWithCarriageReturnAlone = 0;
  // Behind a data line too long to hold, whose content may end where its blanks begin: the
  // verdict on the line without them ("" when good), which stands only if nothing but blanks, a
  // comment or the line end follows; and whether a CR stands among those blanks.
  std::string verdictBeforeBlanks;
  bool carriageReturnAmongBlanks = false;

  std::size_t roomCount = 0;
  std::array<std::array<RoomExit, kExitCount>, kRoomCount> exits{};

  bool ended = false;
  bool refused = false;
  std::size_t refusedLine = 0;
  std::string refusal;
};

namespace {

using Reader = RoomHeaderTextReaderState;

// Numbers are saturated here so that no run of digits can overflow; a room number that large is
// simply not the room expected.
constexpr unsigned kSaturatedNumber = 1000000;
constexpr std::size_t kLongestShownNumber = 12;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kNoBreakSpace = "\xC2\xA0";
static_assert(sizeof Reader::firstBytes == kByteOrderMark.size() + 1);
// Windows Notepad's "Unicode" saves UTF-16 with one of these marks; UTF-32 has these.
constexpr std::string_view kUtf16LittleEndianMark = "\xFF\xFE";
constexpr std::string_view kUtf16BigEndianMark = "\xFE\xFF";
constexpr std::string_view kUtf32LittleEndianMark("\xFF\xFE\0\0", 4);
constexpr std::string_view kUtf32BigEndianMark("\0\0\xFE\xFF", 4);
// What every refusal of line ends says to do.
constexpr char kSaveWithLineEnds[] = "save the file with LF or CRLF line ends";
// The end-of-file mark that some DOS-era editors append.
constexpr char kEndOfFileMark = '\x1A';
const std::string kLastRoom = std::to_string(kRoomCount - 1);

// The numbers of a data line in order, each with its name for messages, its largest value and
// the delimiter that follows it: the room number, then each exit's value and plane.
struct Field {
  const char* exit;
  const char* part;
  unsigned limit;
  char delimiter;  // '\0' for the last field
};

constexpr std::size_t kFieldCount = 1 + 2 * kExitCount;

constexpr std::array<Field, kFieldCount> MakeFields() {
  std::array<Field, kFieldCount> fields{};
  // The room number has no range of its own: any but the expected one is the wrong room.
  fields[0] = {"RoomNr", "", kSaturatedNumber * 10 + 9, ':'};
  for (std::size_t exit = 0; exit < kExitCount; ++exit) {
    const bool last = exit + 1 == kExitCount;
    fields[1 + 2 * exit] = {kExitNames[exit], " value", kLargestExitValue, '-'};
    fields[2 + 2 * exit] = {kExitNames[exit], " plane", kLargestExitPlane, last ? '\0' : ','};
  }
  return fields;
}

constexpr std::array<Field, kFieldCount> kFields = MakeFields();

// Field 0 is the room number; exit e has its value in field 1 + 2e and its plane in 2 + 2e.
using LineNumbers = std::array<unsigned, kFieldCount>;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r'; }

void SkipBlanks(std::string_view line, std::size_t& i) {
  while (i < line.size() && IsBlank(line[i])) ++i;
}

// Names what stands at `i` for a message: a character, a byte, or the end of the line. The
// characters beyond ASCII that editors put in unseen are named as well.
std::string DescribeAt(std::string_view line, std::size_t i) {
  if (i >= line.size()) return "end of line";
  const unsigned char c = static_cast<unsigned char>(line[i]);
  if (c > 0x20 && c < 0x7F) return std::string("'") + line[i] + "'";
  char text[16];
  std::snprintf(text, sizeof text, "byte 0x%02X", c);
  const std::string_view rest = line.substr(i);
  if (rest.substr(0, kNoBreakSpace.size()) == kNoBreakSpace) {
    return std::string(text) + " (a no-break space; type a plain space instead)";
  }
  if (rest.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    return std::string(text) +
           " (a byte-order mark, which most editors do not show: a file may begin with one, but "
           "this one stands elsewhere; delete it)";
  }
  return text;
}

int DigitValue(char c, bool hexadecimal) {
  if (c >= '0' && c <= '9') return c - '0';
  if (!hexadecimal) return -1;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads an unsigned number at `i`, decimal, or with `hexadecimal` hexadecimal with or without a
// leading "0x"; `digits` is the number as typed.
bool ParseNumber(std::string_view line, std::size_t& i, unsigned& number, std::string_view& digits,
                 bool hexadecimal = false) {
  const std::size_t start = i;
  const unsigned base = hexadecimal ? 16 : 10;
  // The prefix counts only before a digit, so that "0x" alone reads as 0 and a stray 'x'.
  if (hexadecimal && i + 2 < line.size() && line[i] == '0' &&
      (line[i + 1] == 'x' || line[i + 1] == 'X') && DigitValue(line[i + 2], true) >= 0) {
    i += 2;
  }
  const std::size_t first = i;
  number = 0;
  for (int digit; i < line.size() && (digit = DigitValue(line[i], hexadecimal)) >= 0; ++i) {
    if (number < kSaturatedNumber) number = number * base + static_cast<unsigned>(digit);
  }
  digits = line.substr(start, i - start);
  return i > first;
}

// The number as its value reads, leading zeros dropped (after a "0x" prefix), so that a padded
// number is shown as what it is; only a number too long to show whole is cut. A hexadecimal
// number typed without its prefix is shown with one, so that "256" there reads as the 0x256 it is.
std::string ShowNumber(std::string_view digits, bool hexadecimal = false) {
  std::string shown = hexadecimal ? "0x" : "";
  if (digits.size() > 2 && (digits[1] == 'x' || digits[1] == 'X')) {
    shown = digits.substr(0, 2);
    digits.remove_prefix(2);
  }
  while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
  if (digits.size() <= kLongestShownNumber) return shown + std::string(digits);
  return shown + std::string(digits.substr(0, kLongestShownNumber)) + "...";
}

std::string FieldName(const Field& field) { return std::string(field.exit) + field.part; }

// Reads the number of `field` at `i`, blanks around it skipped; `digits` is the number as typed.
// Returns an error description or "". The messages are composed only on an error, so that a good
// line costs no allocation.
std::string ParseField(std::string_view line, std::size_t& i, const Field& field, unsigned& number,
                       std::string_view& digits, bool hexadecimal = false) {
  SkipBlanks(line, i);
  if (!ParseNumber(line, i, number, digits, hexadecimal)) {
    return "expected " + FieldName(field) + ", found " + DescribeAt(line, i);
  }
  if (number > field.limit) {
    char range[32];
    std::snprintf(range, sizeof range, hexadecimal ? "0x0-0x%X" : "0-%u", field.limit);
    return FieldName(field) + " " + ShowNumber(digits, hexadecimal) + " is out of range " + range;
  }
  SkipBlanks(line, i);
  return "";
}

// The hint of a refusal on a line that a CR alone ends early, which editors show as a line end,
// so that the line after it seems to be fine.
std::string CarriageReturnAloneHint() {
  return std::string(" (a CR alone ends a line here; ") + kSaveWithLineEnds + ")";
}

// Whether a CR stands among the blanks right before `line[i]`.
bool FollowsCarriageReturn(std::string_view line, std::size_t i) {
  std::size_t blanks = i;
  while (blanks > 0 && IsBlank(line[blanks - 1])) --blanks;
  return line.substr(blanks, i - blanks).find('\r') != std::string_view::npos;
}

// What is wrong with `line[i]`, which follows the last field of a data line and its blanks. A CR
// among those blanks is most likely a line end of its own: it is named.
std::string DescribeUnexpectedAfterLastField(std::string_view line, std::size_t i) {
  return "unexpected " + DescribeAt(line, i) + " after " + FieldName(kFields.back()) +
         (line[i] == ','                   ? " (a data line holds five pairs)"
          : FollowsCarriageReturn(line, i) ? CarriageReturnAloneHint()
                                           : "");
}

// The refusal of a data line that runs past kLongestRoomHeaderLine; `carriageReturn`: a CR that is
// no line end stands in it, which likely made it so long.
std::string DescribeTooLong(bool carriageReturn) {
  return "the line is longer than " + std::to_string(kLongestRoomHeaderLine) + " bytes" +
         (carriageReturn ? CarriageReturnAloneHint() : "");
}
// A line read on its own carries any room (see ParseRoomHeaderLine).
constexpr std::size_t kAnyRoom = static_cast<std::size_t>(-1);

// Whether a number written with "0x" begins at `i`, blanks before it skipped.
bool IsPrefixedHexadecimal(std::string_view line, std::size_t i) {
  SkipBlanks(line, i);
  return i + 2 < line.size() && line[i] == '0' && (line[i + 1] == 'x' || line[i + 1] == 'X') &&
         DigitValue(line[i + 2], true) >= 0;
}

// What is wrong with the room number `number` of a line that may carry any room, or "".
std::string CheckAnyRoom(unsigned number, std::string_view digits, bool hexadecimal) {
  if (number < kRoomCount) return "";
  char range[32];
  std::snprintf(range, sizeof range, hexadecimal ? "0x0-0x%zX" : "0-%zu", kRoomCount - 1);
  return FieldName(kFields[0]) + " " + ShowNumber(digits) + " is out of range " + range;
}

// Parses one data line that must carry `room`, or with kAnyRoom any room; returns an error
// description or "". `decidedAt` is where the verdict fell: the index of the byte that settled
// it, or line.size() when the end of the line did. Any line that shares the bytes up to and
// including it has the same verdict, which lets a line too long to hold be judged by its start.
// With `prefixedHexadecimal`, the room number and the values written with "0x" are hexadecimal.
std::string ParseDataLine(std::string_view line, std::size_t room, LineNumbers& numbers,
                          std::size_t& decidedAt, bool prefixedHexadecimal = false) {
  std::size_t i = 0;
  for (std::size_t f = 0; f < kFieldCount; ++f) {
    const Field& field = kFields[f];
    std::string_view digits;
    const bool plane = f > 0 && f % 2 == 0;
    const bool hexadecimal = prefixedHexadecimal && !plane && IsPrefixedHexadecimal(line, i);
    std::string error = ParseField(line, i, field, numbers[f], digits, hexadecimal);
    if (error.empty() && f == 0 && room == kAnyRoom) {
      error = CheckAnyRoom(numbers[f], digits, hexadecimal);
    }
    if (!error.empty()) {
      decidedAt = i;
      return error;
    }
    if (f == 0 && room != kAnyRoom && numbers[f] != room) {
      // The number was settled where its digits ended, whatever blanks follow them.
      decidedAt = static_cast<std::size_t>(digits.data() - line.data()) + digits.size();
      return "RoomNr " + ShowNumber(digits) + " where room " + std::to_string(room) +
             " was expected (one line per room, rooms 0 to " + kLastRoom + " in order)";
    }
    if (field.delimiter == '\0') break;
    if (i >= line.size() || line[i] != field.delimiter) {
      decidedAt = i;
      return std::string("expected '") + field.delimiter + "' after " + FieldName(field) +
             ", found " + DescribeAt(line, i);
    }
    ++i;
  }
  decidedAt = i;
  if (i < line.size() && line[i] != '/') return DescribeUnexpectedAfterLastField(line, i);
  return "";
}

RoomHeaderTextResult Refuse(std::size_t line, std::string description) {
  RoomHeaderTextResult result;
  result.line = line;
  result.description = std::move(description);
  return result;
}

using LinePart = Reader::LinePart;

std::string DescribeCarriageReturnsAlone() {
  return std::string("lines end with CR alone; ") + kSaveWithLineEnds;
}

// Refuses the file on `line`. `lineEnded`: the LF of the current line has been read. A file that
// holds lines of CR alone and at most one LF so far is one of CR line ends, and told so, whatever
// the refusal that its first lines would get. The refusal of a line that a CR alone in the
// comment before it ran into is the comment's: editors show that line as a good one.
void RefuseAt(Reader& reader, std::size_t line, std::string description, bool lineEnded = false) {
  reader.refused = true;
  const std::size_t lineFeeds = reader.lineNumber - 1 + (lineEnded ? 1 : 0);
  if (lineFeeds <= 1 && reader.carriageReturnsAloneSeen) {
    reader.refusedLine = 1;
    reader.refusal = DescribeCarriageReturnsAlone();
    return;
  }
  if (reader.commentLineWithCarriageReturnAlone != 0 &&
      line == reader.commentLineWithCarriageReturnAlone + 1) {
    reader.refusedLine = reader.commentLineWithCarriageReturnAlone;
    reader.refusal = std::string(
                         "a CR alone ends a line in the comment here, which so takes in "
                         "the text after it; ") +
                     kSaveWithLineEnds;
    return;
  }
  reader.refusedLine = line;
  reader.refusal = std::move(description);
}

// Only lines 1 and 2 matter: once two LFs have come, the file cannot be one of CR line ends.
void NoteCarriageReturns(Reader& reader, std::string_view bytes) {
  if (reader.lineNumber > 2) return;
  const auto count = static_cast<std::size_t>(std::count(bytes.begin(), bytes.end(), '\r'));
  if (count == 0) return;
  if (reader.lineNumber == 1) reader.carriageReturnSeen = true;
  reader.carriageReturnsOnLine += count;
  reader.carriageReturnsAloneSeen =
      reader.carriageReturnsAloneSeen || reader.carriageReturnsOnLine >= 2;
}

// Notes the CRs of `comment`, a part of a comment of the current line, which follows the parts
// noted before.
void NoteCommentCarriageReturns(Reader& reader, std::string_view comment) {
  if (comment.empty()) return;
  reader.skippedCarriageReturns +=
      static_cast<std::size_t>(std::count(comment.begin(), comment.end(), '\r'));
  reader.skippedEndsWithCarriageReturn = comment.back() == '\r';
}

// Ends the current line at the LF at `lineEnd` of `bytes`, and takes the line off `bytes`. A CR in
// a comment that is not the CR of a CRLF ran into the next line, as a CR alone after a data line
// does: the next line's refusal says so.
void EndLine(Reader& reader, std::string_view& bytes, std::size_t lineEnd) {
  if (reader.skippedCarriageReturns > (reader.skippedEndsWithCarriageReturn ? 1u : 0u)) {
    reader.commentLineWithCarriageReturnAlone = reader.lineNumber;
  }
  bytes.remove_prefix(lineEnd + 1);
  ++reader.lineNumber;
  reader.linePart = LinePart::kLeadingBlanks;
  reader.line.clear();
  reader.carriageReturnsOnLine = 0;
  reader.skippedCarriageReturns = 0;
  reader.skippedEndsWithCarriageReturn = false;
  reader.verdictBeforeBlanks.clear();
  reader.carriageReturnAmongBlanks = false;
}

// Judges a data line from its first non-blank on: the whole line, or with `whole` false only its
// first bytes, of a line whose content runs on past them unseen: it is too long, unless a comment
// begins in them, whose data is judged as a short line's. `lineEnded` as for RefuseAt.
void JudgeDataLine(Reader& reader, std::string_view line, bool whole, bool lineEnded = false) {
  LineNumbers numbers;
  std::size_t decidedAt = 0;
  std::string error = ParseDataLine(line, reader.roomCount, numbers, decidedAt);
  if (!whole) {
    // A '/' is never part of the exits: the verdict fell at it, or before.
    if (line.find('/') == std::string_view::npos) {
      error = DescribeTooLong(line.find('\r') != std::string_view::npos);
    }
    // The verdict is the one the file would get if it ended here, where a CR with no LF before
    // it would win.
    if (!error.empty() && reader.lineNumber == 1 && reader.carriageReturnSeen) {
      error = DescribeCarriageReturnsAlone();
    }
  }
  if (!error.empty()) {
    RefuseAt(reader, reader.lineNumber, std::move(error), lineEnded);
    return;
  }
  // A comment behind the exits is one too.
  if (whole && decidedAt < line.size()) NoteCommentCarriageReturns(reader, line.substr(decidedAt));
  for (std::size_t exit = 0; exit < kExitCount; ++exit) {
    reader.exits[reader.roomCount][exit] = {numbers[1 + 2 * exit], numbers[2 + 2 * exit]};
  }
  ++reader.roomCount;
}

// Skips the blanks at the start of `bytes`; false when nothing else is left.
bool SkipBlanksOfLine(Reader& reader, std::string_view& bytes) {
  std::size_t first = 0;
  SkipBlanks(bytes, first);
  NoteCarriageReturns(reader, bytes.substr(0, first));
  bytes.remove_prefix(first);
  return !bytes.empty();
}

// Whether `line` is a data line, whole and right, for the room that the reader expects next.
bool IsWholeDataLine(const Reader& reader, std::string_view line) {
  LineNumbers numbers;
  std::size_t decidedAt = 0;
  return ParseDataLine(line, reader.roomCount, numbers, decidedAt).empty();
}

// Each part of a line is read from the start of `bytes` by a function of its own, which takes
// what it read off `bytes`: false when it stops the reading of these bytes (they are used up, or
// a verdict fell), true when the next part, or the next line, follows.

// Before the first non-blank: an empty line, a comment, or a data line.
bool ReadLeadingBlanks(Reader& reader, std::string_view& bytes) {
  if (!SkipBlanksOfLine(reader, bytes)) return false;
  if (bytes.front() == '\n') {
    EndLine(reader, bytes, 0);
  } else if (bytes.front() == '/') {
    reader.linePart = LinePart::kSkipped;
  } else if (reader.roomCount == kRoomCount) {
    RefuseAt(
        reader, reader.lineNumber,
        "a data line after room " + kLastRoom + " (the file holds rooms 0 to " + kLastRoom + ")");
    return false;
  } else {
    reader.linePart = LinePart::kData;
  }
  return true;
}

// Behind the content of a data line too long to hold: blanks, then a comment or the line end,
// where the verdict on the content stands; anything else makes the line too long.
bool ReadTrailingBlanks(Reader& reader, std::string_view& bytes) {
  std::size_t blanks = 0;
  SkipBlanks(bytes, blanks);
  reader.carriageReturnAmongBlanks = reader.carriageReturnAmongBlanks ||
                                     bytes.substr(0, blanks).find('\r') != std::string_view::npos;
  if (!SkipBlanksOfLine(reader, bytes)) return false;
  if (bytes.front() != '/' && bytes.front() != '\n') {
    RefuseAt(reader, reader.lineNumber, DescribeTooLong(reader.carriageReturnAmongBlanks));
    return false;
  }
  if (!reader.verdictBeforeBlanks.empty()) {
    RefuseAt(reader, reader.lineNumber, reader.verdictBeforeBlanks, bytes.front() == '\n');
    return false;
  }
  if (bytes.front() == '/') {
    reader.linePart = LinePart::kSkipped;
  } else {
    EndLine(reader, bytes, 0);
  }
  return true;
}

// A comment, or the rest of a line whose verdict has fallen: skipped unheld up to its LF.
bool ReadSkipped(Reader& reader, std::string_view& bytes) {
  const std::size_t lineEnd = bytes.find('\n');
  const std::string_view rest = bytes.substr(0, lineEnd);
  NoteCarriageReturns(reader, rest);
  NoteCommentCarriageReturns(reader, rest);
  if (lineEnd == std::string_view::npos) return false;
  EndLine(reader, bytes, lineEnd);
  return true;
}

// A data line that has run past kLongestRoomHeaderLine with `rest` (its bytes in `bytes` up to
// the LF): judged by its first bytes, or whole where only blanks or a comment lie beyond them.
void ReadPastTheLongestLine(Reader& reader, std::string_view& bytes, std::string_view rest) {
  // The first byte past the bound: a CR held last, or the next of the bytes fed.
  const bool held = reader.line.size() > kLongestRoomHeaderLine;
  const char next = held ? reader.line[kLongestRoomHeaderLine]
                         : rest[kLongestRoomHeaderLine - reader.line.size()];
  if (held) reader.line.resize(kLongestRoomHeaderLine);
  const std::size_t room = kLongestRoomHeaderLine - reader.line.size();
  reader.line.append(rest.data(), room);
  NoteCarriageReturns(reader, rest.substr(0, room));
  // A CR next counts for the verdict of line 1 here, and is noted again as its part is read.
  if (next == '\r' && reader.lineNumber == 1) reader.carriageReturnSeen = true;
  bytes.remove_prefix(room);
  // Blanks behind the content of a data line are taken at any length, as a comment there is: the
  // line is judged without them, once only blanks, a comment or the line end are seen to follow.
  const std::string_view line =
      std::string_view(reader.line).substr(0, reader.line.find_last_not_of(" \t\r") + 1);
  if (line.size() < reader.line.size() || IsBlank(next)) {
    reader.carriageReturnAmongBlanks =
        reader.line.find('\r', line.size()) != std::string::npos || next == '\r';
    if (IsWholeDataLine(reader, line)) {
      JudgeDataLine(reader, line, true);
    } else {
      LineNumbers numbers;
      std::size_t decidedAt = 0;
      reader.verdictBeforeBlanks = ParseDataLine(line, reader.roomCount, numbers, decidedAt);
    }
    reader.linePart = LinePart::kTrailingBlanks;
  } else if (next == '/') {
    // A comment right behind the content.
    JudgeDataLine(reader, line, true);
    reader.linePart = LinePart::kSkipped;
  } else {
    JudgeDataLine(reader, reader.line, false);
    reader.linePart = LinePart::kSkipped;
  }
  reader.line.clear();
}

// A data line from its first non-blank: parsed in place when it lies whole in `bytes`; only one
// cut by the end of a piece is kept.
bool ReadData(Reader& reader, std::string_view& bytes) {
  const std::size_t lineEnd = bytes.find('\n');
  const std::string_view rest = bytes.substr(0, lineEnd);
  // A CR that ends what is seen of the line may be its CRLF line end, which is no part of its
  // length; a CR held so far that more of the line follows was a byte of the line after all.
  const std::string_view last = rest.empty() ? std::string_view(reader.line) : rest;
  const bool endsWithCarriageReturn = !last.empty() && last.back() == '\r';
  if (reader.line.size() + rest.size() - (endsWithCarriageReturn ? 1 : 0) >
      kLongestRoomHeaderLine) {
    ReadPastTheLongestLine(reader, bytes, rest);
    return true;
  }
  NoteCarriageReturns(reader, rest);
  if (lineEnd == std::string_view::npos) {
    reader.line.append(rest.data(), rest.size());
    return false;
  }
  if (reader.line.empty()) {
    JudgeDataLine(reader, rest, true, true);
  } else {
    reader.line.append(rest.data(), rest.size());
    JudgeDataLine(reader, reader.line, true, true);
  }
  EndLine(reader, bytes, lineEnd);
  return true;
}

// Reads `bytes`, which follow every byte read before, part by part until a verdict falls.
void ReadLines(Reader& reader, std::string_view bytes) {
  bool more = true;
  while (more && !bytes.empty() && !reader.refused) {
    switch (reader.linePart) {
      case LinePart::kLeadingBlanks:
        more = ReadLeadingBlanks(reader, bytes);
        break;
      case LinePart::kData:
        more = ReadData(reader, bytes);
        break;
      case LinePart::kTrailingBlanks:
        more = ReadTrailingBlanks(reader, bytes);
        break;
      case LinePart::kSkipped:
        more = ReadSkipped(reader, bytes);
        break;
    }
  }
}

// Passes `bytes` on to the lines, holding back a Ctrl-Z at their end: only the file's very last
// byte may be the mark that is ignored, and only a later piece, or the end, tells.
void ReadBytes(Reader& reader, std::string_view bytes) {
  if (bytes.empty()) return;
  if (reader.endOfFileMarkHeld) {
    reader.endOfFileMarkHeld = false;
    ReadLines(reader, std::string_view(&kEndOfFileMark, 1));
  }
  if (bytes.back() == kEndOfFileMark) {
    reader.endOfFileMarkHeld = true;
    bytes.remove_suffix(1);
  }
  ReadLines(reader, bytes);
}

// What the file's first bytes (four, or all of a shorter file) show it to be saved as, by its
// mark or, without one, by its NULs, which no text in this format holds: UTF-32 has three beside
// each ASCII character, UTF-16 one, before each character or after it. Only NULs on one side make
// UTF-16, so that a file of NULs alone is not taken for it.
const char* WideEncodingOf(std::string_view first) {
  if (first.substr(0, 4) == kUtf32LittleEndianMark || first.substr(0, 4) == kUtf32BigEndianMark) {
    return "UTF-32";
  }
  const std::string_view start = first.substr(0, 2);
  if (start == kUtf16LittleEndianMark || start == kUtf16BigEndianMark) return "UTF-16";
  if (first.size() == 4 && (first.substr(1) == std::string_view("\0\0\0", 3) ||
                            first.substr(0, 3) == std::string_view("\0\0\0", 3))) {
    return first == std::string_view("\0\0\0\0", 4) ? nullptr : "UTF-32";
  }
  bool nulAtEven = false;
  bool nulAtOdd = false;
  for (std::size_t i = 0; i < first.size(); ++i) {
    if (first[i] == '\0') (i % 2 == 0 ? nulAtEven : nulAtOdd) = true;
  }
  return first.size() >= 2 && nulAtEven != nulAtOdd ? "UTF-16" : nullptr;
}

// Ends the wait for the file's first bytes: a file saved as UTF-16 or UTF-32 is refused, a UTF-8
// byte-order mark dropped, and anything else read.
void ReadFirstBytes(Reader& reader) {
  reader.firstBytesRead = true;
  std::string_view first(reader.firstBytes.data(), reader.firstByteCount);
  if (const char* encoding = WideEncodingOf(first)) {
    RefuseAt(reader, 1, std::string("the file is ") + encoding + "; save it as UTF-8 or ASCII");
    return;
  }
  if (first.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
    first.remove_prefix(kByteOrderMark.size());
  }
  ReadBytes(reader, first);
}

}  // namespace

RoomHeaderTextReader::RoomHeaderTextReader()
    : state(std::make_unique<RoomHeaderTextReaderState>()) {}

RoomHeaderTextReader::~RoomHeaderTextReader() = default;

bool ReadRoomHeaderTextPiece(RoomHeaderTextReader& readerOfFile, std::string_view piece) {
  Reader& reader = *readerOfFile.state;
  if (reader.refused || reader.ended) return false;
  while (!reader.firstBytesRead && !piece.empty()) {
    reader.firstBytes[reader.firstByteCount++] = piece.front();
    piece.remove_prefix(1);
    if (reader.firstByteCount == reader.firstBytes.size()) ReadFirstBytes(reader);
  }
  ReadBytes(reader, piece);
  return !reader.refused;
}

RoomHeaderTextResult FinishRoomHeaderText(RoomHeaderTextReader& readerOfFile,
                                          const RoomHeaders& headers) {
  Reader& reader = *readerOfFile.state;
  if (!reader.ended && !reader.refused) {
    if (!reader.firstBytesRead) ReadFirstBytes(reader);
    // A Ctrl-Z still held is the file's last byte.
    reader.endOfFileMarkHeld = false;
    if (!reader.refused && reader.lineNumber == 1 && reader.carriageReturnSeen) {
      RefuseAt(reader, 1, DescribeCarriageReturnsAlone());
    }
    if (!reader.refused && reader.linePart == LinePart::kData) {
      JudgeDataLine(reader, reader.line, true);
    }
    // The file ends behind the blanks of a line too long to hold: its content's verdict stands.
    if (!reader.refused && reader.linePart == LinePart::kTrailingBlanks &&
        !reader.verdictBeforeBlanks.empty()) {
      RefuseAt(reader, reader.lineNumber, reader.verdictBeforeBlanks);
    }
    if (!reader.refused && reader.roomCount < kRoomCount) {
      // The end of the file lies on the line after the last line feed.
      RefuseAt(reader, reader.lineNumber,
               "the file ends after " + std::to_string(reader.roomCount) + " rooms; " +
                   std::to_string(kRoomCount) + " are needed (rooms 0 to " + kLastRoom + ")");
    }
  }
  reader.ended = true;
  if (reader.refused) return Refuse(reader.refusedLine, reader.refusal);

  RoomHeaderTextResult result;
  result.ok = true;
  result.headers = headers;
  for (std::size_t room = 0; room < kRoomCount; ++room) {
    for (std::size_t exit = 0; exit < kExitCount; ++exit) {
      WriteRoomExit(result.headers[room], exit, reader.exits[room][exit]);
    }
  }
  return result;
}

std::string DescribeRoomHeaderTextFailure(const RoomHeaderTextResult& result,
                                          std::string_view fileName) {
  return std::string(fileName) + ":" + std::to_string(result.line) + ": " + result.description;
}

RoomHeaderTextResult ParseRoomHeaderText(std::string_view text, const RoomHeaders& headers) {
  RoomHeaderTextReader reader;
  ReadRoomHeaderTextPiece(reader, text);
  return FinishRoomHeaderText(reader, headers);
}

std::string ParseRoomExitField(std::string_view text, std::size_t exit, bool plane,
                               unsigned& number, bool hexadecimal) {
  const Field& field = kFields[1 + 2 * exit + (plane ? 1 : 0)];
  std::size_t i = 0;
  std::string_view digits;
  std::string error = ParseField(text, i, field, number, digits, hexadecimal && !plane);
  if (error.empty() && i < text.size()) {
    error = "unexpected " + DescribeAt(text, i) + " after " + FieldName(field);
  }
  return error;
}

RoomHeaderLineResult ParseRoomHeaderLine(std::string_view line, bool hexadecimal) {
  RoomHeaderLineResult result;
  std::size_t first = 0;
  SkipBlanks(line, first);
  result.ok = true;
  if (first == line.size() || line[first] == '/') return result;
  LineNumbers numbers;
  std::size_t decidedAt = 0;
  result.description = ParseDataLine(line.substr(first), kAnyRoom, numbers, decidedAt, hexadecimal);
  result.ok = result.description.empty();
  if (!result.ok) return result;
  result.data = true;
  result.room = numbers[0];
  for (std::size_t exit = 0; exit < kExitCount; ++exit) {
    result.exits[exit] = {numbers[1 + 2 * exit], numbers[2 + 2 * exit]};
  }
  return result;
}
