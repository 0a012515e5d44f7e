// Writes the exits of all room headers as the text of RoomHeaders.txt.
#include <charconv>

#include "text/room_header_text.h"

namespace {

// Builds the export in one string, reserved up front from this bound: the heading, then each
// room's number and its value-plane pairs. The longest line is "319:" (4), five pairs like "255-3"
// (25) and four commas (4), 33 without the line feed.
constexpr std::size_t kLongestDataLine = 33;

void AppendNumber(std::string& text, unsigned number, char separator) {
  // The result of to_chars is not checked, so a number may have at most eight digits.
  char digits[8];
  const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
  text.append(digits, end);
  text.push_back(separator);
}

}  // namespace

const std::string& RoomHeaderTextHeading() {
  // Built on the first call and kept, so the returned reference stays valid.
  static const std::string heading = [] {
    std::string text = "//RoomNr:";
    for (std::size_t exit = 0; exit < kExitCount; ++exit) {
      text += kExitNames[exit];
      text += exit + 1 < kExitCount ? "-Plane," : "-Plane";
    }
    return text;
  }();
  return heading;
}

std::string FormatRoomHeaderText(const RoomHeaders& headers) {
  std::string text;
  const std::string& heading = RoomHeaderTextHeading();
  text.reserve(heading.size() + 1 + kRoomCount * (kLongestDataLine + 1));
  text.append(heading);
  text.push_back('\n');
  for (std::size_t room = 0; room < kRoomCount; ++room) {
    const RoomHeader& header = headers[room];
    AppendNumber(text, static_cast<unsigned>(room), ':');
    for (std::size_t exit = 0; exit < kExitCount; ++exit) {
      const RoomExit shown = ReadRoomExit(header, exit);
      AppendNumber(text, shown.value, '-');
      // The last plane's separator is the line feed that ends the room's line.
      AppendNumber(text, shown.plane, exit + 1 < kExitCount ? ',' : '\n');
    }
  }
  return text;
}
