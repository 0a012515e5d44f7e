// Face of the text side: the RoomHeaders.txt format, written from and read into the room headers.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "rom/room_header.h"

// The name of the file, in the current directory for the command line.
constexpr char kRoomHeaderTextFilename[] = "RoomHeaders.txt";

// The first line of every exported file, naming the exits.
const std::string& RoomHeaderTextHeading();

// Returns the whole text of RoomHeaders.txt: the heading and one line per room, each ending with
// a line feed, showing bytes 7 to 13 of every header.
std::string FormatRoomHeaderText(const RoomHeaders& headers);

struct RoomHeaderTextResult {
  bool ok = false;
  // On success: the input rows with bytes 7 to 13 taken from the text (byte 8 keeps bits 2-7).
  RoomHeaders headers{};
  // On failure: the 1-based line of the first error and what is wrong there.
  std::size_t line = 0;
  std::string description;
};

// A refusal as both faces show it, in the form that editors jump to:
// "RoomHeaders.txt:LINE: DESCRIPTION", or with `fileName` the file read under another name (the
// page names the file that the user loaded).
std::string DescribeRoomHeaderTextFailure(const RoomHeaderTextResult& result,
                                          std::string_view fileName = kRoomHeaderTextFilename);

// The longest data line, counted from its first non-blank to its line end (LF or CRLF, which do
// not count), that the reader holds in memory. A longer one is refused as too long wherever its
// excess lies, but for the blanks behind its content and a "/" comment that begins within the
// bound, which are taken at any length: the content before them is judged as a short line is.
// Comment lines are skipped unheld, however long.
constexpr std::size_t kLongestRoomHeaderLine = 64 * 1024;

// Parses RoomHeaders.txt as exported or edited: an optional UTF-8 byte-order mark (a file saved
// as UTF-16 or UTF-32, with or without a mark, is refused as such), blank and
// comment lines ("/" first), and exactly 320 data lines "ROOM:V-P,V-P,V-P,V-P,V-P" for rooms 0 to
// 319 in order, blanks allowed around every number and delimiter and a "/" comment at the end.
// Values are 0-255, planes 0-3. One pass over the lines, each looked at in place; never fails on
// any input other than by returning the first error, and changes no row unless it accepts all.
// The same as reading `text` as one piece with the reader below, long lines included.
RoomHeaderTextResult ParseRoomHeaderText(std::string_view text, const RoomHeaders& headers);

// A RoomHeaders.txt read piece by piece, in memory bounded whatever the file: its state holds
// the exits of the rooms read so far and at most one line of kLongestRoomHeaderLine bytes, and
// belongs to the two functions below. A new reader stands at the start of a file; a caller only
// creates the reader and passes it to them.
struct RoomHeaderTextReaderState;
struct RoomHeaderTextReader {
  RoomHeaderTextReader();  // throws std::bad_alloc when memory runs out
  ~RoomHeaderTextReader();
  RoomHeaderTextReader(const RoomHeaderTextReader&) = delete;
  RoomHeaderTextReader& operator=(const RoomHeaderTextReader&) = delete;
  std::unique_ptr<RoomHeaderTextReaderState> state;
};

// Feeds the next `piece` of the file (any length, empty too). Returns false once the verdict is
// known, a final error, so that the caller can stop reading: at the latest when the line holding
// the error ends or passes kLongestRoomHeaderLine bytes. Calls after false, or after
// FinishRoomHeaderText, change nothing and return false.
bool ReadRoomHeaderTextPiece(RoomHeaderTextReader& reader, std::string_view piece);

// Ends the file and gives the verdict, exactly as ParseRoomHeaderText gives it for the
// concatenation of all pieces fed, however they were cut. Calling it again gives the same verdict.
RoomHeaderTextResult FinishRoomHeaderText(RoomHeaderTextReader& reader, const RoomHeaders& headers);

// Reads one field as a data line holds it, blanks around the number allowed: the value (0-255) of
// exit `exit` (0 to 4), or with `plane` its plane (0-3). Returns "" and sets `number`, or what is
// wrong, in the words of the reader's messages ("Staircase1 value 300 is out of range 0-255").
// With `hexadecimal` a value is read in hexadecimal, with or without "0x", and the range is given
// so ("0x0-0xFF"); a plane, 0 to 3 either way, is always read as RoomHeaders.txt has it.
std::string ParseRoomExitField(std::string_view text, std::size_t exit, bool plane,
                               unsigned& number, bool hexadecimal = false);

// One line of RoomHeaders.txt read on its own, as lines pasted from a file, a post or a chat hold
// them: a blank or comment line, or a data line for any one room.
struct RoomHeaderLineResult {
  bool ok = false;
  bool data = false;  // on success: a data line, whose room and exits follow
  std::size_t room = 0;
  std::array<RoomExit, kExitCount> exits{};
  std::string description;  // on failure: what is wrong, in the words of the reader's messages
};

// Reads `line` (without its LF; a CR before it counts as a blank) by the rules of the reader
// above, but for one room of any number, 0 to 319: blank, a comment ("/" first), or
// "ROOM:V-P,V-P,V-P,V-P,V-P" with blanks around every number and delimiter and a "/" comment at
// the end. With `hexadecimal`, a room number or a value written with "0x" is read as such; one
// without it is decimal, as RoomHeaders.txt holds it, so that a line of the file reads the same
// in either view.
RoomHeaderLineResult ParseRoomHeaderLine(std::string_view line, bool hexadecimal = false);
