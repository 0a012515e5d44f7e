// The file-facing stages of a run: reading the source, the export, the import and the rebuild.
#include "driver/stages.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "driver/atomic_file.h"
#include "driver/new_rom_filename.h"
#include "driver/platform_file.h"
#include "driver/resources.h"
#include "text/room_header_text.h"

namespace {

constexpr const char kRoomHeaderFilename[] = "RoomHeaders.txt";
constexpr std::size_t kReadChunk = 1 << 20;

// Reads `file` from its start into `bytes`, at most `limit` bytes, into a buffer of at least
// `capacity`; `fileSize` is the length of the whole file. False on a read error.
bool ReadFile(std::FILE* file, std::size_t limit, std::size_t capacity, RomImage& bytes,
              std::size_t& fileSize) {
  // With the length known up front the file is read in one call into one allocation; the extra
  // byte lets that call see the end of the file. A stream of unknown length is read whole.
  long size = -1;
  if (std::fseek(file, 0, SEEK_END) == 0) {
    size = std::ftell(file);
    std::rewind(file);
  }
  if (size >= 0) {
    bytes.reserve(std::max(capacity, std::min(limit, static_cast<std::size_t>(size)) + 1));
  } else {
    limit = SIZE_MAX;
  }
  std::size_t used = 0;
  for (;;) {
    const std::size_t free = bytes.capacity() > used ? bytes.capacity() - used : kReadChunk;
    const std::size_t room = std::min(free, limit - used);
    if (room == 0) break;
    bytes.resize(used + room);
    const std::size_t got = std::fread(bytes.data() + used, 1, room, file);
    used += got;
    if (got < room) break;
  }
  bytes.resize(used);
  fileSize = size >= 0 ? std::max(static_cast<std::size_t>(size), used) : used;
  return std::ferror(file) == 0;
}

// Replaces the user's file `target` with `size` bytes at `data` through `stream`, or fails with
// the message for what went wrong.
void ReplaceOrFail(const std::string& target, const void* data, std::size_t size,
                   std::FILE*& stream, const std::string& couldNotCreate,
                   const std::string& couldNotWrite) {
  switch (ReplaceFileAtomically(target, data, size, stream)) {
    case ReplaceOutcome::kReplaced:
      return;
    case ReplaceOutcome::kCouldNotCreate:
      FailWith(couldNotCreate);
    case ReplaceOutcome::kCouldNotWrite:
      FailWith(couldNotWrite);
  }
}

}  // namespace

void FailWith(const std::string& message) {
  PrintLine(message);
  std::exit(EXIT_FAILURE);
}

RomImage ReadSourceRom(const std::string& romPath, std::size_t limit, std::size_t capacity,
                       std::size_t& fileSize) {
  g_pZeldaFile = OpenFileForReading(romPath);
  if (g_pZeldaFile == nullptr) FailWith("Could not open ROM file " + romPath);
  RomImage image;
  if (!ReadFile(g_pZeldaFile, limit, capacity, image, fileSize)) {
    FailWith("Could not read ROM file " + romPath);
  }
  return image;
}

void ExportRoomHeaders(const RoomHeaders& headers) {
  const std::string text = FormatRoomHeaderText(headers);
  ReplaceOrFail(kRoomHeaderFilename, text.data(), text.size(), g_pRoomHeaderFile,
                "Could not open RoomHeaders.txt", "Could not write RoomHeaders.txt");
}

void ImportRoomHeaders(RoomHeaders& headers) {
  g_pRoomHeaderFile = OpenFileForReading(kRoomHeaderFilename);
  if (g_pRoomHeaderFile == nullptr) {
    FailWith(
        "Could not open RoomHeaders.txt\n"
        "You should export your old headers first with: Tamzil.exe -export ROMname");
  }
  RomImage bytes;
  std::size_t size = 0;
  if (!ReadFile(g_pRoomHeaderFile, SIZE_MAX, 0, bytes, size))
    FailWith("Could not read RoomHeaders.txt");
  const RoomHeaderTextResult result = ParseRoomHeaderText(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), headers);
  if (!result.ok) {
    FailWith(std::string(kRoomHeaderFilename) + ":" + std::to_string(result.line) + ": " +
             result.description);
  }
  headers = result.headers;
}

void WriteNewRom(RoomHeaderTable& table, RomImage source, const std::string& romPath) {
  g_szZeldaFilenameNew = CopyToHeapString(MakeNewRomFilename(romPath).c_str());
  if (g_szZeldaFilenameNew == nullptr) FailWith("Could not allocate memory for new ROM filename");
  ImportRoomHeaders(table.headers);
  const RomImage image = BuildNewRomImage(std::move(source), table.romStart, table.headers);
  const std::string name = g_szZeldaFilenameNew;
  ReplaceOrFail(name, image.data(), image.size(), g_pZeldaFileNew,
                "Could not open new ROM file " + name, "Could not write new ROM file " + name);
}
