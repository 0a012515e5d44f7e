// End to end: which file a run writes. A file that the run reads is never its target, whatever
// links lead there, and a device, FIFO or socket is never turned into a regular file.
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <functional>
#include <thread>

#include "tests/end_to_end_fixture.h"

namespace {

const char kCouldNotOpenRoomHeaders[] =
    "Exporting room headers to RoomHeaders.txt\nCould not open RoomHeaders.txt\n";
const char kCouldNotOpenNewRom[] = "Could not open new ROM file _game.sfc\n";
const char kBackup[] = "RoomHeaders.txt.bak";
const char kCouldNotOpenBackup[] =
    "Exporting room headers to RoomHeaders.txt\nCould not open RoomHeaders.txt.bak\n";

// ---- The source, RoomHeaders.txt and the new ROM are never one file ----

using SharedFile = PreparedRun;

class EndToEndSharedFile : public EndToEnd, public ::testing::WithParamInterface<SharedFile> {};

TEST_P(EndToEndSharedFile, IsRefusedAndNothingChanges) {
  WriteSource("game.sfc", SampleRom(81));
  Export();
  WriteText(dir_ / "RoomHeaders.txt", ReplaceRoomLine(ReadText(dir_ / "RoomHeaders.txt"), 3,
                                                      "3:1-1,2-2,3-3,4-0,5-1 // edited"));
  GetParam().prepare(dir_);
  const auto before = Snapshot(dir_);
  const ToolRun run = Run(GetParam().args);
  EXPECT_EQ(run.output, GetParam().output);
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(Snapshot(dir_) == before) << "a file was changed, added or removed";
}

INSTANTIATE_TEST_SUITE_P(
    Files, EndToEndSharedFile,
    ::testing::Values(
        SharedFile{"NewRomLinkedToTheSource",
                   [](const fs::path& dir) { fs::create_symlink("game.sfc", dir / "_game.sfc"); },
                   {"game.sfc"},
                   kCouldNotOpenNewRom},
        SharedFile{
            "NewRomLinkedToRoomHeaders",
            [](const fs::path& dir) { fs::create_symlink("RoomHeaders.txt", dir / "_game.sfc"); },
            {"game.sfc"},
            kCouldNotOpenNewRom},
        SharedFile{
            "NewRomHardLinkedToTheSource",
            [](const fs::path& dir) { fs::create_hard_link(dir / "game.sfc", dir / "_game.sfc"); },
            {"game.sfc"},
            kCouldNotOpenNewRom},
        SharedFile{"RoomHeadersLinkedToTheSource",
                   [](const fs::path& dir) {
                     fs::remove(dir / "RoomHeaders.txt");
                     fs::create_symlink("game.sfc", dir / "RoomHeaders.txt");
                   },
                   {"-export", "game.sfc"},
                   kCouldNotOpenRoomHeaders},
        SharedFile{"SourceNamedRoomHeaders",
                   [](const fs::path& dir) {
                     fs::remove(dir / "RoomHeaders.txt");
                     fs::copy_file(dir / "game.sfc", dir / "RoomHeaders.txt");
                   },
                   {"-export", "RoomHeaders.txt"},
                   kCouldNotOpenRoomHeaders},
        // The copy of the edited file would not keep it, or would replace the ROM.
        SharedFile{
            "BackupLinkedToRoomHeaders",
            [](const fs::path& dir) { fs::create_symlink("RoomHeaders.txt", dir / kBackup); },
            {"-export", "game.sfc"},
            kCouldNotOpenBackup},
        SharedFile{"BackupLinkedToTheSource",
                   [](const fs::path& dir) { fs::create_symlink("game.sfc", dir / kBackup); },
                   {"-export", "game.sfc"},
                   kCouldNotOpenBackup}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Targets that are not regular files ----

class EndToEndNodes : public EndToEnd {
 protected:
  void SetUp() override {
    if (TestingWindowsBuild()) GTEST_SKIP() << "POSIX devices, FIFOs and sockets";
    EndToEnd::SetUp();
  }

  // A device node of the test's own, or false where this user may not make one.
  bool MakeNode(const std::string& name, mode_t type, unsigned major, unsigned minor) {
    return mknod((dir_ / name).c_str(), type | 0666, makedev(major, minor)) == 0;
  }
};

// Makes the FIFO `path` and reads it on a thread of its own while the run writes. A writer of its
// own keeps the reader from seeing the end before the run has opened the FIFO, so that the reader
// ends whatever the run did.
class FifoReader {
 public:
  explicit FifoReader(const fs::path& path) {
    EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
    reader_ = open(path.c_str(), O_RDONLY | O_NONBLOCK);
    holder_ = open(path.c_str(), O_WRONLY);
    fcntl(reader_, F_SETFL, 0);
    thread_ = std::thread([this] {
      char buffer[1 << 16];
      for (ssize_t got; (got = read(reader_, buffer, sizeof buffer)) > 0;) {
        bytes_.insert(bytes_.end(), buffer, buffer + got);
      }
    });
  }

  // What the FIFO carried once the run has ended.
  Bytes Finish() {
    close(holder_);
    thread_.join();
    close(reader_);
    return bytes_;
  }

 private:
  int reader_ = -1;
  int holder_ = -1;
  std::thread thread_;
  Bytes bytes_;
};

TEST_F(EndToEndNodes, FifosAndLinksToTheOutputTakeTheBytesAsAStream) {
  const Bytes source = SampleRom(82);
  WriteSource("game.sfc", source);
  const RoomHeaders headers = HeadersAtPointers(source);
  const std::string text = ExpectedExportText(headers);

  FifoReader exportReader(dir_ / "RoomHeaders.txt");
  const ToolRun exported = Run({"-export", "game.sfc"});
  EXPECT_EQ(exported.output, kExporting);
  EXPECT_EQ(exported.status, 0);
  const Bytes exportedText = exportReader.Finish();
  EXPECT_EQ(std::string(exportedText.begin(), exportedText.end()), text);
  EXPECT_TRUE(fs::is_fifo(dir_ / "RoomHeaders.txt"));

  fs::remove(dir_ / "RoomHeaders.txt");
  WriteText(dir_ / "RoomHeaders.txt", text);
  FifoReader newRomReader(dir_ / "_game.sfc");
  const ToolRun rebuilt = Run({"game.sfc"});
  EXPECT_EQ(rebuilt.output, "");
  EXPECT_EQ(rebuilt.status, 0);
  EXPECT_TRUE(newRomReader.Finish() == ExpectedNewRom(source, headers));
  EXPECT_TRUE(fs::is_fifo(dir_ / "_game.sfc"));

  // The run's standard output is a pipe here, reached through the system's own last link.
  fs::remove(dir_ / "RoomHeaders.txt");
  fs::create_symlink("/dev/stdout", dir_ / "RoomHeaders.txt");
  const ToolRun shown = Run({"-export", "game.sfc"});
  EXPECT_EQ(shown.output, kExporting + text);
  EXPECT_EQ(shown.status, 0);
  EXPECT_TRUE(fs::is_symlink(dir_ / "RoomHeaders.txt"));

  // An output sent to a file takes the text behind what the run printed, as a terminal would.
  const ToolRun intoFile = RunTamzil(dir_, {"-export", "game.sfc"}, "exec > shown.txt; ");
  EXPECT_EQ(intoFile.status, 0);
  EXPECT_EQ(ReadText(dir_ / "shown.txt"), kExporting + text);
}

TEST_F(EndToEndNodes, DevicesAreWrittenIntoOrRefused) {
  WriteSource("game.sfc", SampleRom(83));
  if (!MakeNode("null", S_IFCHR, 1, 3) || !MakeNode("block", S_IFBLK, 7, 0)) {
    GTEST_SKIP() << "this user may not make device nodes";
  }
  fs::create_symlink("null", dir_ / "RoomHeaders.txt");
  const ToolRun exported = Run({"-export", "game.sfc"});
  EXPECT_EQ(exported.output, kExporting);
  EXPECT_EQ(exported.status, 0);
  EXPECT_TRUE(fs::is_character_file(dir_ / "null"));

  fs::remove(dir_ / "RoomHeaders.txt");
  Export();
  fs::create_symlink("block", dir_ / "_game.sfc");
  const Names before = Listing();
  const ToolRun rebuilt = Run({"game.sfc"});
  EXPECT_EQ(rebuilt.output, kCouldNotOpenNewRom);
  EXPECT_EQ(rebuilt.status, 1);
  EXPECT_TRUE(fs::is_block_file(dir_ / "block"));
  EXPECT_EQ(Listing(), before);
}

// The copy that an export keeps of an edited RoomHeaders.txt must be a file of its own: a device
// or a FIFO would lose it, and a directory is no file. The export then writes nothing.
TEST_F(EndToEndNodes, BackupThatIsNoFileIsRefused) {
  WriteSource("game.sfc", SampleRom(85));
  const std::pair<const char*, std::function<void()>> backups[] = {
      {"directory", [&] { fs::create_directory(dir_ / kBackup); }},
      {"link to /dev/null", [&] { fs::create_symlink("/dev/null", dir_ / kBackup); }},
      {"FIFO", [&] { ASSERT_EQ(mkfifo((dir_ / kBackup).c_str(), 0600), 0); }}};
  for (const auto& [name, make] : backups) {
    WriteText(dir_ / "RoomHeaders.txt", "an older export that the user edited\n");
    make();
    const auto before = Snapshot(dir_);
    const ToolRun run = Run({"-export", "game.sfc"});
    EXPECT_EQ(run.output, kCouldNotOpenBackup) << name;
    EXPECT_EQ(run.status, 1) << name;
    EXPECT_TRUE(Snapshot(dir_) == before) << name << ": a file was changed, added or removed";
    fs::remove(dir_ / kBackup);
  }
}

TEST_F(EndToEndNodes, SocketIsRefused) {
  WriteSource("game.sfc", SampleRom(84));
  const int listener = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address = {};
  address.sun_family = AF_UNIX;
  const std::string path = (dir_ / "RoomHeaders.txt").string();
  ASSERT_LT(path.size(), sizeof address.sun_path);
  path.copy(address.sun_path, path.size());
  ASSERT_EQ(bind(listener, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  const ToolRun run = Run({"-export", "game.sfc"});
  close(listener);
  EXPECT_EQ(run.output, kCouldNotOpenRoomHeaders);
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(fs::is_socket(dir_ / "RoomHeaders.txt"));
  EXPECT_EQ(Listing(), (Names{"RoomHeaders.txt", "game.sfc"}));
}

// A source read as a stream has no directory of its own for a new ROM; its export still works.
TEST_F(EndToEndNodes, RebuildFromAStreamIsRefusedBeforeAnythingIsRead) {
  WriteSource("game.sfc", SampleRom(85));
  Export();
  ASSERT_EQ(mkfifo((dir_ / "game.fifo").c_str(), 0600), 0);
  const ToolRun run = RunTamzil(dir_, {"game.fifo"}, "{ cat game.sfc > game.fifo & } ; ");
  EXPECT_EQ(run.output, "Could not open new ROM file _game.fifo\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(Listing(), (Names{"RoomHeaders.txt", "game.fifo", "game.sfc"}));
}

// A name for the run's own input is no file in a directory, even where the input is a file: no
// new ROM is made in /dev.
TEST_F(EndToEndNodes, RebuildFromTheRunsOwnInputIsRefused) {
  WriteSource("game.sfc", SampleRom(87));
  Export();
  const bool existed = fs::exists("/dev/_stdin");
  const ToolRun run = RunTamzil(dir_, {}, "sh -c '\"$0\" /dev/stdin < game.sfc' ");
  if (!existed && fs::exists("/dev/_stdin")) fs::remove("/dev/_stdin");
  EXPECT_EQ(run.output, "Could not open new ROM file /dev/_stdin\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(Listing(), (Names{"RoomHeaders.txt", "game.sfc"}));
}

// A chain of as many links as the system follows is followed; one more is refused as the system
// refuses it.
TEST_F(EndToEndNodes, LinksAreFollowedAsFarAsTheSystemFollowsThem) {
  const Bytes source = SampleRom(86);
  WriteSource("game.sfc", source);
  fs::create_directory(dir_ / "links");
  WriteText(dir_ / "links" / "file.txt", "older");
  fs::create_symlink("file.txt", dir_ / "links" / "39");
  for (int link = 38; link >= 1; --link) {
    fs::create_symlink(std::to_string(link + 1), dir_ / "links" / std::to_string(link));
  }
  fs::create_symlink("links/1", dir_ / "RoomHeaders.txt");  // the 40th link
  Export();
  EXPECT_EQ(ReadText(dir_ / "links" / "file.txt"), ExpectedExportText(HeadersAtPointers(source)));
  EXPECT_TRUE(fs::is_symlink(dir_ / "RoomHeaders.txt"));

  fs::remove(dir_ / "RoomHeaders.txt");
  fs::create_symlink("RoomHeaders.41", dir_ / "RoomHeaders.txt");
  fs::create_symlink("links/1", dir_ / "RoomHeaders.41");
  const auto before = Snapshot(dir_ / "links");
  const ToolRun run = Run({"-export", "game.sfc"});
  EXPECT_EQ(run.output, kCouldNotOpenRoomHeaders);
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(Snapshot(dir_ / "links") == before);
}

}  // namespace
