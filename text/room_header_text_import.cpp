// Reads RoomHeaders.txt strictly back into bytes 7 to 13 of the room headers.
#include <array>
#include <cstdio>

#include "text/room_header_text.h"

namespace {

// Numbers are saturated here so that no run of digits can overflow; a room number that large is
// simply not the room expected.
constexpr unsigned kSaturatedNumber = 1000000;
constexpr std::size_t kLongestShownNumber = 12;
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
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

// Reads an unsigned decimal number at `i`; `digits` is the number as typed.
bool ParseNumber(std::string_view line, std::size_t& i, unsigned& number,
                 std::string_view& digits) {
  const std::size_t start = i;
  number = 0;
  while (i < line.size() && line[i] >= '0' && line[i] <= '9') {
    if (number < kSaturatedNumber) number = number * 10 + static_cast<unsigned>(line[i] - '0');
    ++i;
  }
  digits = line.substr(start, i - start);
  return i > start;
}

std::string ShowNumber(std::string_view digits) {
  if (digits.size() <= kLongestShownNumber) return std::string(digits);
  return std::string(digits.substr(0, kLongestShownNumber)) + "...";
}

std::string FieldName(const Field& field) { return std::string(field.exit) + field.part; }

// Reads the number of `field` at `i`, blanks around it skipped; `digits` is the number as typed.
// Returns an error description or "". The messages are composed only on an error, so that a good
// line costs no allocation.
std::string ParseField(std::string_view line, std::size_t& i, const Field& field, unsigned& number,
                       std::string_view& digits) {
  SkipBlanks(line, i);
  if (!ParseNumber(line, i, number, digits)) {
    return "expected " + FieldName(field) + ", found " + DescribeAt(line, i);
  }
  if (number > field.limit) {
    return FieldName(field) + " " + ShowNumber(digits) + " is out of range 0-" +
           std::to_string(field.limit);
  }
  SkipBlanks(line, i);
  return "";
}

// Parses one data line that must carry `room`; returns an error description or "".
std::string ParseDataLine(std::string_view line, std::size_t room, LineNumbers& numbers) {
  std::size_t i = 0;
  for (std::size_t f = 0; f < kFieldCount; ++f) {
    const Field& field = kFields[f];
    std::string_view digits;
    std::string error = ParseField(line, i, field, numbers[f], digits);
    if (!error.empty()) return error;
    if (f == 0 && numbers[f] != room) {
      return "RoomNr " + ShowNumber(digits) + " where room " + std::to_string(room) +
             " was expected (one line per room, rooms 0 to " + kLastRoom + " in order)";
    }
    if (field.delimiter == '\0') break;
    if (i >= line.size() || line[i] != field.delimiter) {
      return std::string("expected '") + field.delimiter + "' after " + FieldName(field) +
             ", found " + DescribeAt(line, i);
    }
    ++i;
  }
  if (i < line.size() && line[i] != '/') {
    return "unexpected " + DescribeAt(line, i) + " after " + FieldName(kFields.back()) +
           (line[i] == ',' ? " (a data line holds five pairs)" : "");
  }
  return "";
}

void StoreExits(const LineNumbers& numbers, RoomHeader& header) {
  for (std::size_t exit = 0; exit < kExitCount; ++exit) {
    WriteRoomExit(header, exit, {numbers[1 + 2 * exit], numbers[2 + 2 * exit]});
  }
}

RoomHeaderTextResult Refuse(std::size_t line, std::string description) {
  RoomHeaderTextResult result;
  result.line = line;
  result.description = std::move(description);
  return result;
}

bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.substr(0, prefix.size()) == prefix;
}

}  // namespace

RoomHeaderTextResult ParseRoomHeaderText(std::string_view text, const RoomHeaders& headers) {
  if (StartsWith(text, kUtf16LittleEndianMark) || StartsWith(text, kUtf16BigEndianMark)) {
    return Refuse(1, "the file is UTF-16; save it as UTF-8 or ASCII");
  }
  if (text.find('\r') != std::string_view::npos && text.find('\n') == std::string_view::npos) {
    return Refuse(1, "lines end with CR alone; save the file with LF or CRLF line ends");
  }
  if (StartsWith(text, kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  if (!text.empty() && text.back() == kEndOfFileMark) text.remove_suffix(1);
  std::array<LineNumbers, kRoomCount> rooms;
  std::size_t roomCount = 0;
  std::size_t lineNumber = 1;
  for (std::size_t start = 0; start < text.size(); ++lineNumber) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;

    std::size_t first = 0;
    SkipBlanks(line, first);
    if (first == line.size() || line[first] == '/') continue;
    if (roomCount == kRoomCount) {
      return Refuse(lineNumber, "a data line after room " + kLastRoom +
                                    " (the file holds rooms 0 to " + kLastRoom + ")");
    }
    std::string error = ParseDataLine(line, roomCount, rooms[roomCount]);
    if (!error.empty()) return Refuse(lineNumber, std::move(error));
    ++roomCount;
  }
  if (roomCount < kRoomCount) {
    // The end of the file lies on the line after the last line feed.
    const std::size_t endLine = text.empty() || text.back() == '\n' ? lineNumber : lineNumber - 1;
    return Refuse(endLine, "the file ends after " + std::to_string(roomCount) + " rooms; " +
                               std::to_string(kRoomCount) + " are needed (rooms 0 to " + kLastRoom +
                               ")");
  }

  RoomHeaderTextResult result;
  result.ok = true;
  result.headers = headers;
  for (std::size_t room = 0; room < kRoomCount; ++room)
    StoreExits(rooms[room], result.headers[room]);
  return result;
}

std::string ParseRoomExitField(std::string_view text, std::size_t exit, bool plane,
                               unsigned& number) {
  const Field& field = kFields[1 + 2 * exit + (plane ? 1 : 0)];
  std::size_t i = 0;
  std::string_view digits;
  std::string error = ParseField(text, i, field, number, digits);
  if (error.empty() && i < text.size()) {
    error = "unexpected " + DescribeAt(text, i) + " after " + FieldName(field);
  }
  return error;
}
