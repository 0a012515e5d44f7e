// End to end under failing conditions: a full disk, a missing directory, kills at any moment,
// and mutated RoomHeaders.txt files. Nothing that was there may be lost or left half-written.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/end_to_end_fixture.h"
#include "tools/sample_rom.h"

namespace {

using Clock = std::chrono::steady_clock;

// Every regular file below `dir` with its bytes, and every directory, by relative path.
std::map<std::string, Bytes> Snapshot(const fs::path& dir) {
  std::map<std::string, Bytes> files;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    const std::string name = fs::relative(entry.path(), dir).string();
    files[name] = entry.is_regular_file() ? ReadBytes(entry.path()) : Bytes{'/'};
  }
  return files;
}

// A shell preamble under which every write past `blocks` 512-byte blocks fails with EFBIG, as on
// a full disk, instead of killing the writer.
std::string DiskFullAfter(int blocks) {
  return "trap '' XFSZ; ulimit -f " + std::to_string(blocks) + "; ";
}

class EndToEndFaults : public EndToEnd {
 protected:
  void SetUp() override {
    if (TestingWindowsBuild()) GTEST_SKIP() << "these faults are injected through POSIX calls";
    EndToEnd::SetUp();
  }

  // A source, its export with room 5 edited, and a new ROM built from that: the user's files
  // that a failing run must leave as they are.
  void MakeUsersFiles(std::size_t size = 0x100000) {
    WriteSource("game.sfc", SampleRom(61, size));
    Export();
    WriteText(dir_ / "RoomHeaders.txt", ReplaceRoomLine(ReadText(dir_ / "RoomHeaders.txt"), 5,
                                                        "5:1-1,2-2,3-3,4-0,5-1 // edited"));
    ASSERT_EQ(Run({"game.sfc"}).status, 0);
  }
};

struct Fault {
  const char* name;
  std::vector<std::string> args;
  std::string preamble;
  std::string output;
};

void PrintTo(const Fault& param, std::ostream* out) { *out << param.name; }

class EndToEndFault : public EndToEndFaults, public ::testing::WithParamInterface<Fault> {};

TEST_P(EndToEndFault, FailsWithItsMessageAndLosesNothing) {
  MakeUsersFiles();
  const auto before = Snapshot(dir_);
  const ToolRun run = RunTamzil(dir_, GetParam().args, GetParam().preamble);
  EXPECT_EQ(run.output, GetParam().output);
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(Snapshot(dir_) == before) << "a file was changed, added or removed";
}

const char kExportFailed[] =
    "Exporting room headers to RoomHeaders.txt\nCould not write RoomHeaders.txt\n";
const char kRebuildFailed[] = "Could not write new ROM file _game.sfc\n";

// The new ROM of a 1 MiB source is 2068864 bytes, 4040.75 blocks; RoomHeaders.txt is about 20.
INSTANTIATE_TEST_SUITE_P(
    Faults, EndToEndFault,
    ::testing::Values(
        Fault{"ExportOnAFullDisk", {"-export", "game.sfc"}, DiskFullAfter(0), kExportFailed},
        Fault{"ExportFillingTheDisk", {"-export", "game.sfc"}, DiskFullAfter(8), kExportFailed},
        Fault{"RebuildOnAFullDisk", {"game.sfc"}, DiskFullAfter(0), kRebuildFailed},
        Fault{"RebuildFillingTheDiskEarly", {"game.sfc"}, DiskFullAfter(1), kRebuildFailed},
        Fault{"RebuildFillingTheDiskHalfway", {"game.sfc"}, DiskFullAfter(2048), kRebuildFailed},
        Fault{"RebuildFillingTheDiskAtTheLastBlock",
              {"game.sfc"},
              DiskFullAfter(4040),
              kRebuildFailed},
        Fault{"ExportFromAMissingDirectory",
              {"-export", "gone/game.sfc"},
              "",
              "Could not open ROM file gone/game.sfc\n"},
        Fault{"RebuildFromAMissingDirectory",
              {"gone/game.sfc"},
              "",
              "Could not open ROM file gone/game.sfc\n"}),
    [](const auto& info) { return std::string(info.param.name); });

pid_t StartNativeTool(const fs::path& dir, const std::vector<std::string>& args) {
  const std::string tool = NativeToolPath();
  std::vector<std::string> words = {tool};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    if (chdir(dir.c_str()) != 0 || null < 0) _exit(127);
    dup2(null, 0);
    dup2(null, 1);
    execv(tool.c_str(), argv.data());
    _exit(127);
  }
  return pid;
}

// How long `args` takes here, so that the signals of a sweep fall across all of a run.
Clock::duration TimeRun(const fs::path& dir, const std::vector<std::string>& args) {
  const auto start = Clock::now();
  EXPECT_EQ(RunTamzil(dir, args).status, 0);
  return Clock::now() - start;
}

// Starts the tool with `args` again and again and sends it the signals of `signals` in turn, at
// moments that sweep `duration` again and again, until `stops` runs died of their signal, however
// much slower or faster the machine runs meanwhile. After each run `check` looks at the files.
// Returns how many runs it took.
template <class Check>
int SweepSignals(const fs::path& dir, const std::vector<std::string>& args,
                 Clock::duration duration, const std::vector<int>& signals, int stops,
                 Check check) {
  constexpr int kMoments = 40;
  const int mostAttempts = stops * 7;
  int stopped = 0;
  int attempt = 0;
  for (; stopped < stops && attempt < mostAttempts; ++attempt) {
    const int signal = signals[static_cast<std::size_t>(attempt) % signals.size()];
    const pid_t pid = StartNativeTool(dir, args);
    EXPECT_GT(pid, 0);
    std::this_thread::sleep_for(duration * 5 / 4 * (attempt % kMoments) / kMoments);
    kill(pid, signal);
    int status = 0;
    waitpid(pid, &status, 0);
    if (WIFSIGNALED(status)) {
      // The tool ends as the signal would have ended it, so that its caller sees the cause.
      EXPECT_EQ(WTERMSIG(status), signal) << "run " << attempt;
      ++stopped;
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "run " << attempt;
    }
    check(attempt);
    if (::testing::Test::HasFailure()) break;
  }
  EXPECT_EQ(stopped, stops);
  return attempt;
}

// A rebuild killed at any moment leaves the new ROM either as it was or complete, and a later
// run succeeds whatever temporaries the killed ones left behind.
TEST_F(EndToEndFaults, RebuildKilledAtAnyMomentLeavesTheOldOrTheNewRom) {
  MakeUsersFiles(16 << 20);
  const Bytes older = ReadBytes(dir_ / "_game.sfc");
  Export();  // the unedited exits give a different new ROM
  const Bytes newer = ExpectedNewRom(sources_["game.sfc"], HeadersAtPointers(sources_["game.sfc"]));
  ASSERT_FALSE(older == newer);

  fs::copy_file(dir_ / "_game.sfc", dir_ / "keep.sfc");
  const Clock::duration duration = TimeRun(dir_, {"game.sfc"});
  fs::rename(dir_ / "keep.sfc", dir_ / "_game.sfc");

  constexpr int kKills = 60;
  bool complete = false;
  const int runs = SweepSignals(dir_, {"game.sfc"}, duration, {SIGKILL}, kKills, [&](int attempt) {
    const Bytes target = ReadBytes(dir_ / "_game.sfc");
    if (target == newer) {
      complete = true;
    } else {
      ASSERT_FALSE(complete) << "a complete new ROM was replaced by something else";
      ASSERT_TRUE(target == older) << "kill " << attempt << " left a partial new ROM";
    }
  });
  std::cout << "[ kills    ] " << kKills << " rebuilds killed in " << runs
            << " runs, none left a partial new ROM\n";

  const ToolRun run = Run({"game.sfc"});
  EXPECT_EQ(run.output, "");
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(ReadBytes(dir_ / "_game.sfc") == newer);
}

// An interrupt at any moment of a rebuild or an export removes the temporary: the directory holds
// just what it held, and the target is the old file or the whole new one.
TEST_F(EndToEndFaults, InterruptAtAnyMomentLeavesNoTemporary) {
  MakeUsersFiles(16 << 20);
  const std::vector<int> interrupts = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};
  const std::pair<std::vector<std::string>, const char*> targets[] = {
      {{"game.sfc"}, "_game.sfc"}, {{"-export", "game.sfc"}, "RoomHeaders.txt"}};
  for (const auto& [args, name] : targets) {
    // The older file differs from what the run writes, so that a half-done one would show; an
    // uninterrupted run gives the whole new one.
    WriteText(dir_ / name, "older");
    const Bytes older = ReadBytes(dir_ / name);
    const Names names = Listing();
    const Clock::duration duration = TimeRun(dir_, args);
    const Bytes newer = ReadBytes(dir_ / name);
    WriteText(dir_ / name, "older");

    constexpr int kInterrupts = 40;
    bool complete = false;
    const int runs = SweepSignals(dir_, args, duration, interrupts, kInterrupts, [&](int attempt) {
      ASSERT_EQ(Listing(), names) << "interrupt " << attempt << " left a temporary";
      const Bytes now = ReadBytes(dir_ / name);
      if (now == newer) {
        complete = true;
      } else {
        ASSERT_FALSE(complete) << "a complete file was replaced by something else";
        ASSERT_TRUE(now == older) << "interrupt " << attempt << " left a partial " << name;
      }
    });
    std::cout << "[ signals  ] " << kInterrupts << " of " << runs << " runs of " << name
              << " interrupted, none left a temporary\n";
  }
}

// One to three changes, seeded so that the sweep is the same on every run, of the kinds a slip in
// an editor makes.
std::string Mutate(std::string text, std::uint64_t& state) {
  static const char kBytes[] = "0123456789:-,/ \t\r\nx\xEF\xBB\xBF";
  const int changes = 1 + static_cast<int>(NextSampleRandom(state) % 3);
  for (int c = 0; c < changes && !text.empty(); ++c) {
    const std::size_t at = NextSampleRandom(state) % text.size();
    const char byte = NextSampleRandom(state) % 4 == 0
                          ? static_cast<char>(NextSampleRandom(state))
                          : kBytes[NextSampleRandom(state) % (sizeof kBytes - 1)];
    switch (NextSampleRandom(state) % 4) {
      case 0:
        text[at] = byte;
        break;
      case 1:
        text.erase(at, 1);
        break;
      case 2:
        text.insert(at, 1, byte);
        break;
      default: {
        const std::size_t begin =
            text.rfind('\n', at) == std::string::npos ? 0 : text.rfind('\n', at) + 1;
        const std::size_t end = text.find('\n', at);
        const std::string line =
            text.substr(begin, end == std::string::npos ? end : end - begin + 1);
        text.insert(begin, line);
      }
    }
  }
  return text;
}

// A rebuild from a mutated RoomHeaders.txt either succeeds, changing only exit bytes in the header
// block, or fails with a line number and writes nothing.
TEST_F(EndToEndFaults, MutatedRoomHeadersAreRebuiltOrRefusedWithoutAWrite) {
  MakeUsersFiles();
  const Bytes& source = sources_["game.sfc"];
  Export();
  const std::string exported = ReadText(dir_ / "RoomHeaders.txt");
  const Bytes unedited = ExpectedNewRom(source, HeadersAtPointers(source));

  constexpr int kFiles = 400;
  int accepted = 0;
  std::uint64_t state = 62;
  for (int i = 0; i < kFiles; ++i) {
    WriteText(dir_ / "RoomHeaders.txt", Mutate(exported, state));
    const auto before = Snapshot(dir_);
    const ToolRun run = Run({"game.sfc"});
    ASSERT_TRUE(run.status == 0 || run.status == 1) << "file " << i << ": " << run.status;
    if (run.status == 1) {
      EXPECT_EQ(run.output.rfind("RoomHeaders.txt:", 0), 0u) << run.output;
      ASSERT_TRUE(Snapshot(dir_) == before) << "file " << i << " was refused but wrote";
      continue;
    }
    ++accepted;
    EXPECT_EQ(run.output, "");
    // Only the exit bytes, 7 to 13 of each row of the header block, may differ.
    Bytes rebuilt = ReadBytes(dir_ / "_game.sfc");
    ASSERT_EQ(rebuilt.size(), unedited.size());
    for (std::size_t row = kBlockAt; row < kBlockAt + 320 * 14; row += 14) {
      std::copy_n(unedited.begin() + row + 7, 7, rebuilt.begin() + row + 7);
    }
    ASSERT_TRUE(rebuilt == unedited) << "file " << i << " changed more than exits";
  }
  std::cout << "[ sweep    ] " << kFiles << " mutated files: " << accepted << " rebuilt, "
            << kFiles - accepted << " refused without a write\n";
}

}  // namespace
