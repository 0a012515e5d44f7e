// Face of the text side: the RoomHeaders.txt format, written from and read into the room headers.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "rom/room_header.h"

// The first line of every exported file.
extern const char kRoomHeaderTextHeading[];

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

// Parses RoomHeaders.txt as exported or edited: an optional UTF-8 byte-order mark, blank and
// comment lines ("/" first), and exactly 320 data lines "ROOM:V-P,V-P,V-P,V-P,V-P" for rooms 0 to
// 319 in order, blanks allowed around every number and delimiter and a "/" comment at the end.
// Values are 0-255, planes 0-3. One pass over the lines, each looked at in place; never fails on
// any input other than by returning the first error, and changes no row unless it accepts all.
RoomHeaderTextResult ParseRoomHeaderText(std::string_view text, const RoomHeaders& headers);

// Reads one field as a data line holds it, blanks around the number allowed: the value (0-255) of
// exit `exit` (0 to 4), or with `plane` its plane (0-3). Returns "" and sets `number`, or what is
// wrong, in the words of the reader's messages ("Staircase1 value 300 is out of range 0-255").
std::string ParseRoomExitField(std::string_view text, std::size_t exit, bool plane,
                               unsigned& number);
