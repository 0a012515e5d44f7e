// The file-facing stages of a run: reading the source, the export, the import and the rebuild.
#include "driver/stages.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "driver/atomic_file.h"
#include "driver/platform_console.h"
#include "driver/platform_file.h"
#include "driver/resources.h"
#include "rom/file_names.h"
#include "rom/new_rom_image.h"
#include "text/room_header_text.h"

namespace {

// How much more a stream of unknown length is read at a time.
constexpr std::size_t kReadChunk = 1 << 20;
// How much of RoomHeaders.txt is read at a time: the reader judges each piece as it comes.
constexpr std::size_t kTextPiece = 1 << 16;
constexpr char kRoomHeaderBackupFilename[] = "RoomHeaders.txt.bak";

std::vector<std::string> g_writtenFiles;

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

// `message`, then what the system said of the failure, where it said something.
std::string WithReason(const std::string& message, const std::string& reason) {
  return reason.empty() ? message : message + ": " + reason;
}

// What a file is that is there but cannot be opened.
enum class Unopenable { kCouldNotOpen, kCouldNotRead };

// Opens `path` for reading into `stream`, or fails: a directory with `couldNotRead`, a name with no
// file with `couldNotOpen`, and a file that is there but cannot be opened as `unopenable` says
// (`couldNotRead` with the system's reason, for a file whose message must not read as absent).
InputFile OpenOrFail(const std::string& path, std::FILE*& stream, const std::string& couldNotOpen,
                     const std::string& couldNotRead, Unopenable unopenable) {
  const InputFile input = OpenFileForReading(path);
  stream = input.file;
  if (input.isDirectory) FailWith(couldNotRead);
  if (stream == nullptr && !input.missing && unopenable == Unopenable::kCouldNotRead) {
    FailWith(WithReason(couldNotRead, input.reason));
  }
  if (stream == nullptr) FailWith(couldNotOpen);
  return input;
}

std::string CouldNotReadRom(const SourceRom& source) {
  return "Could not read ROM file " + source.path;
}

RoomHeaderTable CheckTableOrFail(const RomImage& image, std::size_t fileSize) {
  RoomHeaderTableResult read = ReadRoomHeaderTable(image.data(), image.size(), fileSize);
  if (!read.ok) FailWith(read.failure);
  return read.table;
}

// A file that a run writes, with the messages of its failures.
struct OutputFile {
  FileReplacement replacement;
  std::string couldNotCreate;
  std::string couldNotWrite;
  // For a temporary kept after a later failure: what its bytes are, for the line that names it.
  std::string heldInTemporary;
};

// Replaces the user's files `outputs` together, or fails with the message for what went wrong.
// `inputs` are the files that the run reads, never replaced.
void ReplaceOrFail(const std::vector<OutputFile>& outputs,
                   std::initializer_list<std::FILE*> inputs) {
  std::vector<FileReplacement> files;
  for (const OutputFile& output : outputs) files.push_back(output.replacement);
  const ReplaceResult result = ReplaceFilesAtomically(files, inputs);
  if (result.outcome == ReplaceOutcome::kReplaced) {
    for (const FileReplacement& file : files) g_writtenFiles.push_back(file.target);
    return;
  }
  const OutputFile& failed = outputs[result.failed];
  if (result.outcome == ReplaceOutcome::kCouldNotCreate) FailWith(failed.couldNotCreate);
  std::string message = failed.couldNotWrite;
  for (const std::string& temporary : result.temporariesLeft) {
    message += "\nCould not remove the temporary file " + temporary + "; delete it";
  }
  for (const KeptTemporary& kept : result.temporariesKept) {
    message += "\n" + outputs[kept.file].heldInTemporary + " is kept in the temporary file " +
               kept.name + "; rename it to " + outputs[kept.file].replacement.target +
               " to keep it";
  }
  FailWith(message);
}

// The earlier bytes of RoomHeaders.txt where they differ from `text` (the user's edits), which an
// export keeps as RoomHeaders.txt.bak; false when there is nothing to keep: a file that holds
// `text` already, a new one, or a device or FIFO, which holds no file. `existing` is what the
// caller found RoomHeaders.txt to be, once it has asked whether it may be replaced at all, so
// that a refused export reads nothing.
bool ReadDifferingRoomHeaders(const std::string& text, const TargetFile& existing,
                              RomImage& earlier) {
  if (existing.kind != TargetKind::kRegular) return false;
  const std::string couldNotRead = "Could not read RoomHeaders.txt";
  const InputFile input = OpenOrFail(kRoomHeaderTextFilename, g_pRoomHeaderFile, couldNotRead,
                                     couldNotRead, Unopenable::kCouldNotRead);
  if (input.hasSize) earlier.reserve(static_cast<std::size_t>(input.size) + 1);
  if (!ReadInto(g_pRoomHeaderFile, SIZE_MAX, earlier)) FailWith(couldNotRead);
  std::fclose(g_pRoomHeaderFile);
  g_pRoomHeaderFile = nullptr;
  return !std::equal(earlier.begin(), earlier.end(), text.begin(), text.end());
}

}  // namespace

const std::vector<std::string>& WrittenFiles() { return g_writtenFiles; }

void FailWith(const std::string& message) {
  PrintLine(message);
  std::exit(EXIT_FAILURE);
}

SourceRom ReadSourceRom(const std::string& romPath) {
  SourceRom source;
  source.path = romPath;
  const InputFile input = OpenOrFail(romPath, g_pZeldaFile, "Could not open ROM file " + romPath,
                                     CouldNotReadRom(source), Unopenable::kCouldNotOpen);
  source.isFile = input.hasSize;
  source.size = input.size;
  RomImage& image = source.image;
  image.reserve(kRoomHeaderTableLeadingBytes);
  if (!ReadInto(g_pZeldaFile, kRoomHeaderTableLeadingBytes, image)) {
    FailWith(CouldNotReadRom(source));
  }
  // A file that ended within the leading bytes has been measured by the read itself.
  const std::size_t judgedSize = image.size() < kRoomHeaderTableLeadingBytes ? image.size()
                                 : source.isFile ? static_cast<std::size_t>(source.size)
                                                 : kUnknownFileSize;
  RoomHeaderTableResult read = ReadRoomHeaderTable(image.data(), image.size(), judgedSize);
  if (!read.ok && judgedSize == kUnknownFileSize) {
    // Whether a stream is a rebuilt ROM is told by its header block, as a file's is: whole only
    // when the stream reaches that far.
    if (!ReadInto(g_pZeldaFile, kRebuiltRomLeadingBytes, image)) FailWith(CouldNotReadRom(source));
    read = ReadRoomHeaderTable(
        image.data(), image.size(),
        image.size() < kRebuiltRomLeadingBytes ? image.size() : kUnknownFileSize);
  }
  if (!read.ok) FailWith(read.failure);
  source.table = read.table;
  return source;
}

void ReadRestOfSourceRom(SourceRom& source) {
  RomImage& image = source.image;
  if (source.isFile) {
    // Room for the new ROM, and one byte more, so that one read also sees the end of the file.
    const std::size_t expected = static_cast<std::size_t>(source.size);
    image.reserve(std::max(NewRomImageSize(expected, source.table.romStart), expected + 1));
  }
  if (!ReadInto(g_pZeldaFile, SIZE_MAX, image)) FailWith(CouldNotReadRom(source));
  if (!source.isFile) {
    source.table = CheckTableOrFail(image, image.size());
    return;
  }
  // A file cut or grown while it was read is neither its old nor its new self.
  std::uint64_t sizeNow = 0;
  if (image.size() != source.size || !CurrentFileSize(g_pZeldaFile, sizeNow) ||
      sizeNow != source.size) {
    FailWith(CouldNotReadRom(source));
  }
}

void ExportRoomHeaders(const RoomHeaders& headers) {
  const std::string text = FormatRoomHeaderText(headers);
  const std::string couldNotOpen = "Could not open RoomHeaders.txt";
  const TargetFile existing = InspectTarget(kRoomHeaderTextFilename);
  if (existing.kind == TargetKind::kRefused ||
      IsSameFile(existing.identity, IdentifyOpenFile(g_pZeldaFile))) {
    FailWith(couldNotOpen);
  }
  RomImage earlier;
  const bool keep = ReadDifferingRoomHeaders(text, existing, earlier);
  // RoomHeaders.txt is renamed first: a refusal that only the copy's rename meets then leaves the
  // earlier bytes in the copy's temporary, and the older RoomHeaders.txt.bak as it was. The copy
  // must be a file of its own: a device or FIFO as RoomHeaders.txt.bak is refused, and so is a copy
  // that is RoomHeaders.txt itself or the ROM.
  std::vector<OutputFile> outputs(keep ? 2 : 1);
  outputs[0].replacement = {kRoomHeaderTextFilename, text.data(), text.size(), &g_pRoomHeaderFile};
  outputs[0].couldNotCreate = couldNotOpen;
  outputs[0].couldNotWrite = "Could not write RoomHeaders.txt";
  if (keep) {
    outputs[1].replacement = {kRoomHeaderBackupFilename, earlier.data(), earlier.size(),
                              &g_pRoomHeaderBackupFile, &existing.mode};
    outputs[1].couldNotCreate = std::string("Could not open ") + kRoomHeaderBackupFilename;
    outputs[1].couldNotWrite = std::string("Could not write ") + kRoomHeaderBackupFilename;
    outputs[1].heldInTemporary = "The earlier RoomHeaders.txt";
  }
  ReplaceOrFail(outputs, {g_pZeldaFile});
  if (keep) {
    PrintLine("The earlier RoomHeaders.txt, which differed, is kept as RoomHeaders.txt.bak");
  }
}

void ImportRoomHeaders(RoomHeaders& headers) {
  const std::string couldNotRead = "Could not read RoomHeaders.txt";
  // Only a file that is not there is one to export first: the advice would replace one that is.
  OpenOrFail(kRoomHeaderTextFilename, g_pRoomHeaderFile,
             "Could not open RoomHeaders.txt\n"
             "You should export your old headers first with: Tamzil.exe -export ROMname",
             couldNotRead, Unopenable::kCouldNotRead);
  RoomHeaderTextResult result;
  try {
    std::vector<char> piece(kTextPiece);
    RoomHeaderTextReader reader;
    for (bool more = true; more;) {
      const std::size_t got = std::fread(piece.data(), 1, piece.size(), g_pRoomHeaderFile);
      if (std::ferror(g_pRoomHeaderFile) != 0) {
        FailWith(WithReason(couldNotRead, std::strerror(errno)));
      }
      more = ReadRoomHeaderTextPiece(reader, std::string_view(piece.data(), got)) &&
             got == piece.size();
    }
    result = FinishRoomHeaderText(reader, headers);
  } catch (const std::bad_alloc&) {
    FailWith("Could not allocate memory for RoomHeaders.txt");
  }
  if (!result.ok) {
    FailWith(DescribeRoomHeaderTextFailure(result));
  }
  headers = result.headers;
}

void WriteNewRom(SourceRom source) {
  const std::string name = MakeNewRomFilename(source.path, kWindowsPaths);
  g_szZeldaFilenameNew = CopyToHeapString(name.c_str());
  const std::string couldNotOpen = "Could not open new ROM file " + name;
  // A stream, or a name such as /dev/stdin for the run's own input, has no directory of its own
  // to hold a new ROM.
  if (!source.isFile || NamesOpenDescriptor(source.path)) FailWith(couldNotOpen);
  ImportRoomHeaders(source.table.headers);
  ReadRestOfSourceRom(source);
  const RomImage image =
      BuildNewRomImage(std::move(source.image), source.table.romStart, source.table.headers);
  std::vector<OutputFile> outputs(1);
  outputs[0].replacement = {name, image.data(), image.size(), &g_pZeldaFileNew};
  outputs[0].couldNotCreate = couldNotOpen;
  outputs[0].couldNotWrite = "Could not write new ROM file " + name;
  ReplaceOrFail(outputs, {g_pZeldaFile, g_pRoomHeaderFile});
}
