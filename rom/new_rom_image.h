// Building the new ROM image: one full header per room in a block of its own bank.
#pragma once

#include <cstddef>

#include "rom/rom_image.h"
#include "rom/room_header.h"

// The length of the new ROM built from a source of `sourceSize` bytes: the source, extended to the
// end of the header block; behind a copier header, also padded to a whole number of banks.
std::size_t NewRomImageSize(std::size_t sourceSize, std::size_t romStart);

// Returns the new ROM image made from `image`, the source, in the same buffer when the caller moves
// it in: the source with the bank byte set, the pointer table pointing at one full header per
// room, 0xFF fill up to the header block and behind it up to NewRomImageSize, and `headers` written
// there. Offsets count from `romStart`. Safe for any source size. A rebuilt ROM comes back the
// same but for the headers in its block.
RomImage BuildNewRomImage(RomImage image, std::size_t romStart, const RoomHeaders& headers);
