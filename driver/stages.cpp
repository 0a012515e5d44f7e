// The file-facing stages of a run: reading the source, the export, the import and the rebuild.
#include "driver/stages.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "driver/atomic_file.h"
#include "driver/platform_console.h"
#include "driver/platform_file.h"
#include "driver/resources.h"
#include "paths/file_name_start.h"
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
OwnWindow g_ownWindow;

// `name`, a file in the current directory, as messages name it: in a window, by its folder.
std::string Shown(const std::string& name) { return g_ownWindow.textFolder + name; }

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
  // What the user finds once this file is renamed into place and a later one failed.
  std::string heldOnceRenamed;
};

// `message`, then the system's `reason` and, where the user can act on it, what to do.
std::string WithReasonAndStep(const std::string& message, const std::string& reason) {
  if (reason == kReasonHeldOpen) {
    return WithReason(message, reason) + "; close it there, then try again";
  }
  if (reason == kReasonReadOnly) {
    return WithReason(message, reason) + "; make it writable or move it away, then try again";
  }
  if (reason == kReasonFolderNotWritable) {
    return WithReason(message, reason) +
           "; copy the ROM and its RoomHeaders.txt to a folder that you may write, and run Tamzil "
           "there";
  }
  return WithReason(message, reason);
}

// Asks what replacing `output` meets, against the targets `others` asked about before, or fails
// with its message. `inputs` are the files that the run reads, never replaced.
InspectedTarget InspectOrFail(const OutputFile& output, std::initializer_list<std::FILE*> inputs,
                              const std::vector<InspectedTarget>& others = {}) {
  InspectedTarget inspected;
  const ReplaceResult result =
      InspectReplacement(output.replacement.target, inputs, others, inspected);
  if (result.outcome != ReplaceOutcome::kReplaced) {
    FailWith(WithReasonAndStep(output.couldNotCreate, result.reason));
  }
  return inspected;
}

// Replaces the user's files `outputs`, inspected as `inspected` says, together, or fails with
// the message for what went wrong and for what each file then holds.
void ReplaceOrFail(const std::vector<OutputFile>& outputs,
                   const std::vector<InspectedTarget>& inspected) {
  std::vector<FileReplacement> files;
  for (const OutputFile& output : outputs) files.push_back(output.replacement);
  const ReplaceResult result = ReplaceInspectedFiles(files, inspected);
  const std::size_t renamed =
      result.outcome == ReplaceOutcome::kReplaced ? files.size() : result.renamed;
  for (std::size_t i = 0; i < renamed; ++i) g_writtenFiles.push_back(files[i].target);
  if (result.outcome == ReplaceOutcome::kReplaced) return;
  const OutputFile& failed = outputs[result.failed];
  std::string message =
      WithReasonAndStep(result.outcome == ReplaceOutcome::kCouldNotCreate ? failed.couldNotCreate
                                                                          : failed.couldNotWrite,
                        result.reason);
  for (std::size_t i = 0; i < renamed; ++i) message += "\n" + outputs[i].heldOnceRenamed;
  for (const std::string& temporary : result.temporariesLeft) {
    message += "\nCould not remove the temporary file " + temporary + "; delete it";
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
  const std::string couldNotRead = "Could not read " + Shown(kRoomHeaderTextFilename);
  const InputFile input = OpenOrFail(kRoomHeaderTextFilename, g_pRoomHeaderFile, couldNotRead,
                                     couldNotRead, Unopenable::kCouldNotRead);
  if (input.hasSize) earlier.reserve(static_cast<std::size_t>(input.size) + 1);
  if (!ReadInto(g_pRoomHeaderFile, SIZE_MAX, earlier)) FailWith(couldNotRead);
  std::fclose(g_pRoomHeaderFile);
  g_pRoomHeaderFile = nullptr;
  return !std::equal(earlier.begin(), earlier.end(), text.begin(), text.end());
}

// Runs `stage`; running out of memory there ends the run with `message`, nothing written.
template <class Stage>
void FailingOnMemory(const char* message, Stage stage) {
  try {
    stage();
  } catch (const std::bad_alloc&) {
    FailWith(message);
  } catch (const std::length_error&) {
    FailWith(message);  // a buffer asked for more than memory can ever hold
  }
}

// Whether a RoomHeaders.txt that gives `edited` seems to belong to another ROM than the one whose
// headers are `fromRom`, and the user, asked in the window, does not want it all the same.
bool RefusedAsAnotherRomsText(const SourceRom& source, const RoomHeaders& fromRom,
                              const RoomHeaders& edited) {
  if (!g_ownWindow.confirm) return false;
  std::size_t differing = 0;
  for (std::size_t room = 0; room < kRoomCount; ++room) {
    for (std::size_t exit = 0; exit < kExitCount; ++exit) {
      const RoomExit a = ReadRoomExit(fromRom[room], exit);
      const RoomExit b = ReadRoomExit(edited[room], exit);
      if (a.value != b.value || a.plane != b.plane) {
        ++differing;
        break;
      }
    }
  }
  // An edit changes some rooms; an export of another ROM differs in nearly all.
  if (differing * 2 <= kRoomCount) return false;
  const std::string text = Shown(kRoomHeaderTextFilename);
  const std::string rom = source.path.substr(FileNameStart(source.path, kWindowsPaths));
  const std::string newRom = MakeNewRomFilename(rom, kWindowsPaths);
  return !g_ownWindow.confirm(text + " differs from " + rom + " in " + std::to_string(differing) +
                              " of the " + std::to_string(kRoomCount) +
                              " rooms: it seems to belong to another ROM. To start afresh "
                              "for " +
                              rom + ", move RoomHeaders.txt out of its folder and drop " + rom +
                              " on Tamzil.exe again.\nType y and press Enter to build " + newRom +
                              " from it all the same, or press Enter to stop.");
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
  if (!read.ok && read.rebuilt && !g_ownWindow.rebuiltRomStep.empty()) {
    FailWith(read.failure + "\n" + g_ownWindow.rebuiltRomStep);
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

void RunInOwnWindow(OwnWindow window) { g_ownWindow = std::move(window); }

void ExportRoomHeaders(const RoomHeaders& headers) {
  const std::string text = FormatRoomHeaderText(headers);
  const std::string textName = Shown(kRoomHeaderTextFilename);
  const std::string copyName = Shown(kRoomHeaderBackupFilename);
  OutputFile textFile;
  textFile.replacement = {kRoomHeaderTextFilename, text.data(), text.size(), &g_pRoomHeaderFile};
  textFile.couldNotCreate = "Could not open " + textName;
  textFile.couldNotWrite = "Could not write " + textName;
  const InspectedTarget textTarget = InspectOrFail(textFile, {g_pZeldaFile});
  RomImage earlier;
  if (!ReadDifferingRoomHeaders(text, textTarget.existing, earlier)) {
    ReplaceOrFail({textFile}, {textTarget});
    return;
  }
  // The copy is renamed into place first, while RoomHeaders.txt still holds the same bytes, so
  // that at every instant, a kill between the renames too, the earlier bytes are under one of the
  // two names. It must be a file of its own: a device or FIFO as RoomHeaders.txt.bak is refused,
  // and so is a copy that is RoomHeaders.txt itself or the ROM.
  OutputFile copy;
  copy.replacement = {kRoomHeaderBackupFilename, earlier.data(), earlier.size(),
                      &g_pRoomHeaderBackupFile, &textTarget.existing};
  copy.couldNotCreate = "Could not open " + copyName;
  copy.couldNotWrite = "Could not write " + copyName;
  copy.heldOnceRenamed = textName + " is as it was, and " + copyName + " now holds a copy of it";
  const InspectedTarget copyTarget = InspectOrFail(copy, {g_pZeldaFile}, {textTarget});
  ReplaceOrFail({copy, textFile}, {copyTarget, textTarget});
  PrintLine("The earlier RoomHeaders.txt, which differed, is kept as RoomHeaders.txt.bak");
}

void ImportRoomHeaders(RoomHeaders& headers) {
  const std::string textName = Shown(kRoomHeaderTextFilename);
  const std::string couldNotRead = "Could not read " + textName;
  // Only a file that is not there is one to export first: the advice would replace one that is.
  OpenOrFail(kRoomHeaderTextFilename, g_pRoomHeaderFile,
             "Could not open " + textName +
                 "\nYou should export your old headers first with: Tamzil.exe -export ROMname",
             couldNotRead, Unopenable::kCouldNotRead);
  RoomHeaderTextResult result;
  FailingOnMemory("Could not allocate memory for RoomHeaders.txt", [&] {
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
  });
  // In a window, the refusal names the file where it lies, as the lines of files written do.
  if (!result.ok) FailWith(DescribeRoomHeaderTextFailure(result, textName));
  headers = result.headers;
}

void WriteNewRom(SourceRom source) {
  FailingOnMemory("Could not allocate memory for the new ROM", [&] {
    const std::string name = MakeNewRomFilename(source.path, kWindowsPaths);
    g_szZeldaFilenameNew = CopyToHeapString(name.c_str());
    OutputFile output;
    output.couldNotCreate = "Could not open new ROM file " + name;
    output.couldNotWrite = "Could not write new ROM file " + name;
    // A stream, or a name such as /dev/stdin for the run's own input, has no directory of its
    // own to hold a new ROM.
    if (!source.isFile || NamesOpenDescriptor(source.path)) FailWith(output.couldNotCreate);
    const RoomHeaders fromRom = source.table.headers;
    ImportRoomHeaders(source.table.headers);
    if (RefusedAsAnotherRomsText(source, fromRom, source.table.headers)) {
      FailWith("Nothing was written.");
    }
    ReadRestOfSourceRom(source);
    const RomImage image =
        BuildNewRomImage(std::move(source.image), source.table.romStart, source.table.headers);
    output.replacement = {name, image.data(), image.size(), &g_pZeldaFileNew};
    ReplaceOrFail({output}, {InspectOrFail(output, {g_pZeldaFile, g_pRoomHeaderFile})});
  });
}
