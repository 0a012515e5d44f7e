// The file-facing stages of a run: reading the source, the export, the import and the rebuild.
#include "driver/stages.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "driver/atomic_file.h"
#include "driver/file_names.h"
#include "driver/platform_file.h"
#include "driver/resources.h"
#include "text/room_header_text.h"

namespace {

constexpr const char kRoomHeaderFilename[] = "RoomHeaders.txt";
// How much more a stream of unknown length is read at a time.
constexpr std::size_t kReadChunk = 1 << 20;

// Appends what `file` holds from where it stands to `bytes` until `bytes` holds `limit` bytes or
// the file ends. The read fills the capacity already reserved in one call and grows beyond it by
// chunks. False on a read error.
bool ReadInto(std::FILE* file, std::size_t limit, RomImage& bytes) {
  for (;;) {
    const std::size_t used = bytes.size();
    const std::size_t free = bytes.capacity() > used ? bytes.capacity() - used : kReadChunk;
    const std::size_t room = std::min(free, limit - used);
    if (room == 0) break;
    bytes.resize(used + room);
    const std::size_t got = std::fread(bytes.data() + used, 1, room, file);
    bytes.resize(used + got);
    if (got < room) break;
  }
  return std::ferror(file) == 0;
}

// Opens `path` for reading into `stream`, or fails: a directory with `couldNotRead`, a name that
// cannot be opened with `couldNotOpen`.
InputFile OpenOrFail(const std::string& path, std::FILE*& stream, const std::string& couldNotOpen,
                     const std::string& couldNotRead) {
  const InputFile input = OpenFileForReading(path);
  stream = input.file;
  if (input.isDirectory) FailWith(couldNotRead);
  if (stream == nullptr) FailWith(couldNotOpen);
  return input;
}

RoomHeaderTable CheckTableOrFail(const RomImage& image, std::size_t fileSize) {
  RoomHeaderTableResult read = ReadRoomHeaderTable(image.data(), image.size(), fileSize);
  if (!read.ok) FailWith(read.failure);
  return read.table;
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

SourceRom ReadSourceRom(const std::string& romPath, bool whole) {
  const std::string couldNotRead = "Could not read ROM file " + romPath;
  const InputFile input =
      OpenOrFail(romPath, g_pZeldaFile, "Could not open ROM file " + romPath, couldNotRead);
  SourceRom source;
  RomImage& image = source.image;
  image.reserve(kRoomHeaderTableLeadingBytes);
  if (!ReadInto(g_pZeldaFile, kRoomHeaderTableLeadingBytes, image)) FailWith(couldNotRead);
  // A file that ended within the leading bytes has been measured by the read itself.
  const std::size_t judgedSize = image.size() < kRoomHeaderTableLeadingBytes ? image.size()
                                 : input.hasSize ? static_cast<std::size_t>(input.size)
                                                 : kUnknownFileSize;
  source.table = CheckTableOrFail(image, judgedSize);
  if (!whole) return source;

  // Room for the new ROM, and one byte more, so that one read also sees the end of the file.
  const std::size_t expected = input.hasSize ? static_cast<std::size_t>(input.size) : image.size();
  image.reserve(std::max(NewRomImageSize(expected, source.table.romStart), expected + 1));
  if (!ReadInto(g_pZeldaFile, SIZE_MAX, image)) FailWith(couldNotRead);
  if (image.size() != judgedSize) source.table = CheckTableOrFail(image, image.size());
  return source;
}

void ExportRoomHeaders(const RoomHeaders& headers) {
  const std::string text = FormatRoomHeaderText(headers);
  ReplaceOrFail(kRoomHeaderFilename, text.data(), text.size(), g_pRoomHeaderFile,
                "Could not open RoomHeaders.txt", "Could not write RoomHeaders.txt");
}

void ImportRoomHeaders(RoomHeaders& headers) {
  const std::string couldNotRead = "Could not read RoomHeaders.txt";
  const InputFile input =
      OpenOrFail(kRoomHeaderFilename, g_pRoomHeaderFile,
                 "Could not open RoomHeaders.txt\n"
                 "You should export your old headers first with: Tamzil.exe -export ROMname",
                 couldNotRead);
  RomImage bytes;
  if (input.hasSize) bytes.reserve(static_cast<std::size_t>(input.size) + 1);
  if (!ReadInto(g_pRoomHeaderFile, SIZE_MAX, bytes)) FailWith(couldNotRead);
  const RoomHeaderTextResult result = ParseRoomHeaderText(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), headers);
  if (!result.ok) {
    FailWith(std::string(kRoomHeaderFilename) + ":" + std::to_string(result.line) + ": " +
             result.description);
  }
  headers = result.headers;
}

void WriteNewRom(SourceRom source, const std::string& romPath) {
  g_szZeldaFilenameNew = CopyToHeapString(MakeNewRomFilename(romPath).c_str());
  ImportRoomHeaders(source.table.headers);
  const RomImage image =
      BuildNewRomImage(std::move(source.image), source.table.romStart, source.table.headers);
  const std::string name = g_szZeldaFilenameNew;
  ReplaceOrFail(name, image.data(), image.size(), g_pZeldaFileNew,
                "Could not open new ROM file " + name, "Could not write new ROM file " + name);
}
