// Reads RoomHeaders.txt, whole or in pieces, strictly back into bytes 7 to 13 of the room headers.
#include <array>
#include <cstdio>
#include <utility>

#include "text/room_header_text.h"

namespace {

// Numbers are saturated here so that no run of digits can overflow; a room number that large is
// simply not the room expected.
constexpr unsigned kSaturatedNumber = 1000000;
constexpr std::size_t kLongestShownNumber = 12;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
static_assert(sizeof RoomHeaderTextReader::firstBytes == kByteOrderMark.size());
// Windows Notepad's "Unicode" saves UTF-16 with one of these marks.
constexpr std::string_view kUtf16LittleEndianMark = "\xFF\xFE";
constexpr std::string_view kUtf16BigEndianMark = "\xFE\xFF";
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

// Names what stands at `i` for a message: a character, a byte, or the end of the line.
std::string DescribeAt(std::string_view line, std::size_t i) {
  if (i >= line.size()) return "end of line";
  const unsigned char c = static_cast<unsigned char>(line[i]);
  if (c > 0x20 && c < 0x7F) return std::string("'") + line[i] + "'";
  char text[16];
  std::snprintf(text, sizeof text, "byte 0x%02X", c);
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
// number is shown as what it is; only a number too long to show whole is cut.
std::string ShowNumber(std::string_view digits) {
  std::string shown;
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
    return FieldName(field) + " " + ShowNumber(digits) + " is out of range " + range;
  }
  SkipBlanks(line, i);
  return "";
}

// What is wrong with `line[i]`, which follows the last field of a data line and its blanks. A CR
// among those blanks is most likely a line end of its own, which editors show as one, so that the
// line after it seems to be fine: it is named.
std::string DescribeUnexpectedAfterLastField(std::string_view line, std::size_t i) {
  std::size_t blanks = i;
  while (blanks > 0 && IsBlank(line[blanks - 1])) --blanks;
  const bool carriageReturn = line.substr(blanks, i - blanks).find('\r') != std::string_view::npos;
  return "unexpected " + DescribeAt(line, i) + " after " + FieldName(kFields.back()) +
         (line[i] == ','   ? " (a data line holds five pairs)"
          : carriageReturn ? " (a CR alone ends a line here; save the file with LF or CRLF line "
                             "ends)"
                           : "");
}
// Parses one data line that must carry `room`; returns an error description or "". `decidedAt`
// is where the verdict fell: the index of the byte that settled it, or line.size() when the end of
// the line did. Any line that shares the bytes up to and including it has the same verdict, which
// lets a line too long to hold be judged by its start.
std::string ParseDataLine(std::string_view line, std::size_t room, LineNumbers& numbers,
                          std::size_t& decidedAt) {
  std::size_t i = 0;
  for (std::size_t f = 0; f < kFieldCount; ++f) {
    const Field& field = kFields[f];
    std::string_view digits;
    std::string error = ParseField(line, i, field, numbers[f], digits);
    if (!error.empty()) {
      decidedAt = i;
      return error;
    }
    if (f == 0 && numbers[f] != room) {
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

using LinePart = RoomHeaderTextReader::LinePart;

void RefuseAt(RoomHeaderTextReader& reader, std::size_t line, std::string description) {
  reader.refused = true;
  reader.refusedLine = line;
  reader.refusal = std::move(description);
}

std::string DescribeCarriageReturnsAlone() {
  return "lines end with CR alone; save the file with LF or CRLF line ends";
}

// Only line 1 matters: once an LF has come, the file cannot be one of CR line ends.
void NoteCarriageReturns(RoomHeaderTextReader& reader, std::string_view bytes) {
  if (reader.lineNumber == 1 && !reader.carriageReturnSeen) {
    reader.carriageReturnSeen = bytes.find('\r') != std::string_view::npos;
  }
}

void StartNextLine(RoomHeaderTextReader& reader) {
  ++reader.lineNumber;
  reader.linePart = LinePart::kLeadingBlanks;
  reader.line.clear();
}

// Judges a data line from its first non-blank on: the whole line, or only its first bytes when
// `whole` is false and the rest is never seen.
void JudgeDataLine(RoomHeaderTextReader& reader, std::string_view line, bool whole) {
  LineNumbers numbers;
  std::size_t decidedAt = 0;
  std::string error = ParseDataLine(line, reader.roomCount, numbers, decidedAt);
  if (!whole) {
    if (decidedAt >= line.size()) {
      error = "the line is longer than " + std::to_string(kLongestRoomHeaderLine) + " bytes";
    }
    // The verdict is the one the file would get if it ended here, where a CR with no LF before
    // it would win.
    if (!error.empty() && reader.lineNumber == 1 && reader.carriageReturnSeen) {
      error = DescribeCarriageReturnsAlone();
    }
  }
  if (!error.empty()) {
    RefuseAt(reader, reader.lineNumber, std::move(error));
    return;
  }
  for (std::size_t exit = 0; exit < kExitCount; ++exit) {
    reader.exits[reader.roomCount][exit] = {numbers[1 + 2 * exit], numbers[2 + 2 * exit]};
  }
  ++reader.roomCount;
}

// Skips the blanks at the start of `bytes`; false when nothing else is left.
bool SkipBlanksOfLine(RoomHeaderTextReader& reader, std::string_view& bytes) {
  std::size_t first = 0;
  SkipBlanks(bytes, first);
  NoteCarriageReturns(reader, bytes.substr(0, first));
  bytes.remove_prefix(first);
  return !bytes.empty();
}

// Whether `line` is a data line, whole and right, for the room that the reader expects next.
bool IsWholeDataLine(const RoomHeaderTextReader& reader, std::string_view line) {
  LineNumbers numbers;
  std::size_t decidedAt = 0;
  return ParseDataLine(line, reader.roomCount, numbers, decidedAt).empty();
}

// Reads `bytes`, which follow every byte read before, line by line until a verdict falls. A data
// line that lies whole in `bytes` is parsed in place; only one cut by the end of a piece is kept.
void ReadLines(RoomHeaderTextReader& reader, std::string_view bytes) {
  while (!bytes.empty() && !reader.refused) {
    if (reader.linePart == LinePart::kLeadingBlanks) {
      if (!SkipBlanksOfLine(reader, bytes)) return;
      if (bytes.front() == '\n') {
        bytes.remove_prefix(1);
        StartNextLine(reader);
        continue;
      }
      if (bytes.front() == '/') {
        reader.linePart = LinePart::kSkipped;
      } else if (reader.roomCount == kRoomCount) {
        RefuseAt(reader, reader.lineNumber,
                 "a data line after room " + kLastRoom + " (the file holds rooms 0 to " +
                     kLastRoom + ")");
        return;
      } else {
        reader.linePart = LinePart::kData;
      }
    }
    if (reader.linePart == LinePart::kTrailingBlanks) {
      if (!SkipBlanksOfLine(reader, bytes)) return;
      if (bytes.front() == '/') {
        reader.linePart = LinePart::kSkipped;
      } else if (bytes.front() != '\n') {
        RefuseAt(reader, reader.lineNumber, DescribeUnexpectedAfterLastField(bytes, 0));
        return;
      }
    }
    const std::size_t lineEnd = bytes.find('\n');
    const std::string_view rest = bytes.substr(0, lineEnd);
    if (reader.linePart == LinePart::kData) {
      // A CR that ends what is seen of the line may be its CRLF line end, which is no part of its
      // length; a CR held so far that more of the line follows was a byte of the line after all.
      const std::string_view last = rest.empty() ? std::string_view(reader.line) : rest;
      const bool endsWithCarriageReturn = !last.empty() && last.back() == '\r';
      if (reader.line.size() + rest.size() - (endsWithCarriageReturn ? 1 : 0) >
          kLongestRoomHeaderLine) {
        // The first byte past the bound: a CR held last, or the next of the bytes fed.
        const bool held = reader.line.size() > kLongestRoomHeaderLine;
        const char next = held ? reader.line[kLongestRoomHeaderLine]
                               : rest[kLongestRoomHeaderLine - reader.line.size()];
        if (held) reader.line.resize(kLongestRoomHeaderLine);
        const std::size_t room = kLongestRoomHeaderLine - reader.line.size();
        reader.line.append(rest.data(), room);
        NoteCarriageReturns(reader, rest.substr(0, room + 1));
        bytes.remove_prefix(room);
        // Blanks behind a whole data line are taken at any length, as a comment there is: the
        // line is judged without them, and only blanks, a comment or the line end may follow.
        const std::string_view line =
            std::string_view(reader.line).substr(0, reader.line.find_last_not_of(" \t\r") + 1);
        if ((line.size() < reader.line.size() || IsBlank(next) || next == '/') &&
            IsWholeDataLine(reader, line)) {
          JudgeDataLine(reader, line, true);
          reader.linePart = LinePart::kTrailingBlanks;
        } else {
          JudgeDataLine(reader, reader.line, false);
          reader.linePart = LinePart::kSkipped;
        }
        reader.line.clear();
        continue;
      }
      NoteCarriageReturns(reader, rest);
      if (lineEnd == std::string_view::npos) {
        reader.line.append(rest.data(), rest.size());
        return;
      }
      if (reader.line.empty()) {
        JudgeDataLine(reader, rest, true);
      } else {
        reader.line.append(rest.data(), rest.size());
        JudgeDataLine(reader, reader.line, true);
      }
    } else {
      NoteCarriageReturns(reader, rest);
      if (lineEnd == std::string_view::npos) return;
    }
    bytes.remove_prefix(lineEnd + 1);
    StartNextLine(reader);
  }
}

// Passes `bytes` on to the lines, holding back a Ctrl-Z at their end: only the file's very last
// byte may be the mark that is ignored, and only a later piece, or the end, tells.
void ReadBytes(RoomHeaderTextReader& reader, std::string_view bytes) {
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

// UTF-16 saved without a mark shows as ASCII with a NUL before or after each character: a NUL
// in the first two bytes, beside a printable character, a tab or an LF, which no text in this
// format holds. (A CR there is left to the message of CR line ends.)
bool IsUtf16WithoutMark(std::string_view first) {
  if (first.size() != 2) return false;
  const auto Text = [](char c) { return (c >= ' ' && c <= '~') || c == '\t' || c == '\n'; };
  return (first[0] == '\0' && Text(first[1])) || (Text(first[0]) && first[1] == '\0');
}

// Ends the wait for the file's first bytes: a UTF-8 byte-order mark is dropped, anything else read.
void ReadFirstBytes(RoomHeaderTextReader& reader) {
  reader.firstBytesRead = true;
  const std::string_view first(reader.firstBytes.data(), reader.firstByteCount);
  if (first != kByteOrderMark) ReadBytes(reader, first);
}

}  // namespace

bool ReadRoomHeaderTextPiece(RoomHeaderTextReader& reader, std::string_view piece) {
  if (reader.refused || reader.ended) return false;
  while (!reader.firstBytesRead && !piece.empty()) {
    reader.firstBytes[reader.firstByteCount++] = piece.front();
    piece.remove_prefix(1);
    const std::string_view first(reader.firstBytes.data(), reader.firstByteCount);
    if (first == kUtf16LittleEndianMark || first == kUtf16BigEndianMark ||
        IsUtf16WithoutMark(first)) {
      RefuseAt(reader, 1, "the file is UTF-16; save it as UTF-8 or ASCII");
      return false;
    }
    if (first.size() == kByteOrderMark.size()) ReadFirstBytes(reader);
  }
  ReadBytes(reader, piece);
  return !reader.refused;
}

RoomHeaderTextResult FinishRoomHeaderText(RoomHeaderTextReader& reader,
                                          const RoomHeaders& headers) {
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
