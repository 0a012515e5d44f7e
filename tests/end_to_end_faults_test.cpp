// End to end under failing conditions: a full disk, a missing directory, kills at any moment,
// and mutated RoomHeaders.txt files. Nothing that was there may be lost or left half-written.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <sstream>
#include <thread>

#include "tests/end_to_end_fixture.h"
#include "tools/sample_rom.h"

namespace {

using Clock = std::chrono::steady_clock;

// A shell preamble under which every write past `blocks` 512-byte blocks fails with EFBIG, as on
// a full disk, instead of killing the writer.
std::string DiskFullAfter(int blocks) {
  return "trap '' XFSZ; ulimit -f " + std::to_string(blocks) + "; ";
}

// A shell preamble under which a write past `blocks` 512-byte blocks ends the writer with
// SIGXFSZ, as `ulimit -f` does by default.
std::string FileSizeLimit(int blocks) { return "ulimit -f " + std::to_string(blocks) + "; "; }

class EndToEndFaults : public EndToEnd {
 protected:
  void SetUp() override {
    if (TestingWindowsBuild() && InjectsThroughPosix()) {
      GTEST_SKIP() << "these faults are injected through POSIX calls";
    }
    EndToEnd::SetUp();
  }

  virtual bool InjectsThroughPosix() const { return true; }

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
  std::string preamble;  // empty: nothing injected but what the arguments name
  std::string output;
  int status = 1;
};

void PrintTo(const Fault& param, std::ostream* out) { *out << param.name; }

class EndToEndFault : public EndToEndFaults, public ::testing::WithParamInterface<Fault> {
 protected:
  bool InjectsThroughPosix() const override { return !GetParam().preamble.empty(); }
};

TEST_P(EndToEndFault, FailsWithItsMessageAndLosesNothing) {
  MakeUsersFiles();
  const auto before = Snapshot(dir_);
  const ToolRun run = RunTamzil(dir_, GetParam().args, GetParam().preamble);
  EXPECT_EQ(run.output, GetParam().output);
  EXPECT_EQ(run.status, GetParam().status);
  EXPECT_TRUE(Snapshot(dir_) == before) << "a file was changed, added or removed";
}

// The user's RoomHeaders.txt holds an edit; its copy's temporary is written before the new file's.
const char kExportFailed[] =
    "Exporting room headers to RoomHeaders.txt\nCould not write RoomHeaders.txt.bak\n";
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
        Fault{"ExportPastTheFileSizeLimit",
              {"-export", "game.sfc"},
              FileSizeLimit(8),
              kExporting,
              128 + SIGXFSZ},
        Fault{"RebuildPastTheFileSizeLimit", {"game.sfc"}, FileSizeLimit(1500), "", 128 + SIGXFSZ},
        // RoomHeaders.txt is there, so the advice to export, which would replace it, is not given.
        Fault{"RebuildAtTheDescriptorLimit",
              {"game.sfc"},
              // Descriptors that the test's own runner left open are closed first.
              "exec 3>&- 4>&- 5>&- 6>&- 7>&- 8>&- 9>&-; prlimit --nofile=4 ",
              "Could not read RoomHeaders.txt: Too many open files\n"},
        Fault{"ExportFromAMissingDirectory",
              {"-export", "gone/game.sfc"},
              "",
              "Could not open ROM file gone/game.sfc\n"},
        Fault{"RebuildFromAMissingDirectory",
              {"gone/game.sfc"},
              "",
              "Could not open ROM file gone/game.sfc\n"}),
    [](const auto& info) { return std::string(info.param.name); });

bool HaveStrace() { return std::system("command -v strace >/dev/null 2>&1") == 0; }

// The shell words that run the tool under strace with `options`. LeakSanitizer cannot work under
// a tracer, so a sanitized build leaves leaks to the other tests there.
std::string Traced(const std::string& options) {
  return "ASAN_OPTIONS=\"${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0\" strace -qq " + options +
         " ";
}

// Which call of `call` (1 for the first) a run of `args` in a copy of `dir` makes first on its
// `nth` temporary (1 for the first); 0 if none. Counted in a trace, since what else makes such
// calls differs by build (the sanitizers' runtime calls fcntl too). glibc's fdopen asks fcntl
// first, so the first fcntl of a temporary is the making of its stream.
int CallOnTemporary(const fs::path& dir, const std::vector<std::string>& args,
                    const std::string& call, int nth = 1) {
  const fs::path copy = MakeTemporaryDirectory();
  for (const char* name : {"game.sfc", "RoomHeaders.txt"}) fs::copy_file(dir / name, copy / name);
  RunTamzil(copy, args, Traced("-o trace -e trace=openat," + call));
  std::istringstream trace(ReadText(copy / "trace"));
  fs::remove_all(copy);
  int calls = 0;
  int temporaries = 0;
  std::string descriptor;
  for (std::string line; std::getline(trace, line);) {
    // Only an openat that made the file counts: one whose name was taken fails with -1.
    if (line.rfind("openat(", 0) == 0 && line.find("\"Tamzil-") != std::string::npos &&
        line.find("= -1") == std::string::npos && ++temporaries == nth) {
      descriptor = line.substr(line.rfind("= ") + 2);
    } else if (line.rfind(call + "(", 0) == 0) {
      ++calls;
      if (!descriptor.empty() && line.rfind(call + "(" + descriptor + ",", 0) == 0) return calls;
    }
  }
  return 0;
}

// The shell words under which the `nth` call of `call` fails with `error`.
std::string CallFails(const std::string& call, int nth, const std::string& error) {
  return Traced("-o /dev/null -e trace=" + call + " -e inject=" + call + ":error=" + error +
                ":when=" + std::to_string(nth));
}

// A temporary whose stream cannot be made is removed at once: the run fails as one that could not
// create its file, and the directory holds what it held.
TEST_F(EndToEndFaults, TemporaryWithoutAStreamIsRemoved) {
  if (!HaveStrace()) GTEST_SKIP() << "needs strace (apt-get install strace)";
  MakeUsersFiles();
  const auto before = Snapshot(dir_);
  const struct {
    std::vector<std::string> args;
    int temporary;
    std::string output;
  } runs[] = {
      // The export's first temporary is that of the copy of the edited RoomHeaders.txt, the
      // second that of the new one.
      {{"-export", "game.sfc"},
       1,
       std::string(kExporting) + "Could not open RoomHeaders.txt.bak\n"},
      {{"-export", "game.sfc"}, 2, std::string(kExporting) + "Could not open RoomHeaders.txt\n"},
      {{"game.sfc"}, 1, "Could not open new ROM file _game.sfc\n"}};
  for (const auto& [args, temporary, output] : runs) {
    const int call = CallOnTemporary(dir_, args, "fcntl", temporary);
    ASSERT_GT(call, 0) << "no stream made of the temporary";
    const ToolRun run = RunTamzil(dir_, args, CallFails("fcntl", call, "ENOMEM"));
    EXPECT_EQ(run.output, output);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Snapshot(dir_) == before) << "a file was changed, added or removed";
  }
}

// The new RoomHeaders.txt and the copy of the edited one are renamed into place only once both
// are whole: an export whose new file or copy cannot be written (a full disk) keeps the older
// copy, changes nothing, and names the file that failed.
TEST_F(EndToEndFaults, ExportFailingBeforeItsRenamesKeepsTheOlderCopy) {
  if (!HaveStrace()) GTEST_SKIP() << "needs strace (apt-get install strace)";
  MakeUsersFiles();
  WriteText(dir_ / "RoomHeaders.txt.bak", "an older copy\n");
  const auto before = Snapshot(dir_);
  const std::vector<std::string> args = {"-export", "game.sfc"};
  // The copy's temporary is the first, the new file's the second.
  for (const auto& [temporary, failed] :
       {std::pair<int, std::string>{1, "RoomHeaders.txt.bak"}, {2, "RoomHeaders.txt"}}) {
    const int call = CallOnTemporary(dir_, args, "write", temporary);
    ASSERT_GT(call, 0) << "no write to temporary " << temporary;
    const ToolRun run = RunTamzil(dir_, args, CallFails("write", call, "ENOSPC"));
    EXPECT_EQ(run.output, std::string(kExporting) + "Could not write " + failed + "\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Snapshot(dir_) == before) << "a file was changed, added or removed";
  }
}

// The copy is renamed into place first, while RoomHeaders.txt still holds the same bytes: a
// refusal that comes only at the second rename, of the new RoomHeaders.txt, cannot be asked about
// first, and leaves the earlier file as it was, a copy of it in RoomHeaders.txt.bak, no temporary,
// and a line that says so.
TEST_F(EndToEndFaults, TextRefusedAtItsRenameStaysBesideItsCopy) {
  if (!HaveStrace()) GTEST_SKIP() << "needs strace (apt-get install strace)";
  MakeUsersFiles();
  WriteText(dir_ / "RoomHeaders.txt.bak", "an older copy\n");
  const Bytes edited = ReadBytes(dir_ / "RoomHeaders.txt");
  const Names names = Listing();
  const ToolRun run =
      RunTamzil(dir_, {"-export", "game.sfc"},
                Traced("-o /dev/null -e trace=rename -e inject=rename:error=EPERM:when=2"));
  EXPECT_EQ(run.output, std::string(kExporting) +
                            "Could not write RoomHeaders.txt\n"
                            "RoomHeaders.txt is as it was, and RoomHeaders.txt.bak now holds a "
                            "copy of it\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(Listing(), names);
  EXPECT_TRUE(ReadBytes(dir_ / "RoomHeaders.txt") == edited);
  EXPECT_TRUE(ReadBytes(dir_ / "RoomHeaders.txt.bak") == edited);
}

// The shell words under which the `nth` rename kills the run, as a power cut or `kill -9` would
// at that instant.
std::string KilledAtRename(int nth) {
  return Traced("-o /dev/null -e trace=rename -e inject=rename:signal=SIGKILL:when=" +
                std::to_string(nth));
}

// An export killed at either rename, or before or after both, keeps the earlier RoomHeaders.txt
// under one of its two names, and whatever temporary it leaves holds nothing that is not in a file
// of the user's as well: deleting it, as the guide says, loses nothing.
TEST_F(EndToEndFaults, ExportKilledAtEitherRenameKeepsTheEarlierText) {
  if (!HaveStrace()) GTEST_SKIP() << "needs strace (apt-get install strace)";
  MakeUsersFiles();
  const Bytes edited = ReadBytes(dir_ / "RoomHeaders.txt");
  const std::string exportText = ExpectedExportText(HeadersAtPointers(sources_["game.sfc"]));
  const Bytes exported(exportText.begin(), exportText.end());
  const Bytes older = {'o', 'l', 'd', '\n'};
  for (int rename = 1; rename <= 2; ++rename) {
    SCOPED_TRACE("killed at rename " + std::to_string(rename));
    WriteBytes(dir_ / "RoomHeaders.txt", edited);
    WriteBytes(dir_ / "RoomHeaders.txt.bak", older);
    const ToolRun run = RunTamzil(dir_, {"-export", "game.sfc"}, KilledAtRename(rename));
    EXPECT_EQ(run.status, 128 + SIGKILL);
    const Bytes text = ReadBytes(dir_ / "RoomHeaders.txt");
    const Bytes copy = ReadBytes(dir_ / "RoomHeaders.txt.bak");
    EXPECT_TRUE(text == edited || copy == edited) << "the earlier RoomHeaders.txt was lost";
    // Before its rename the copy is the older one, after it the earlier RoomHeaders.txt.
    EXPECT_TRUE(copy == (rename == 1 ? older : edited));
    EXPECT_TRUE(text == edited);
    for (const std::string& name : Listing()) {
      if (name.rfind("Tamzil-", 0) != 0) continue;
      const Bytes left = ReadBytes(dir_ / name);
      EXPECT_TRUE(left == exported || left == text || left == copy)
          << name << " holds bytes found nowhere else";
      fs::remove(dir_ / name);
    }
  }
  // A run that is not killed puts both in place.
  WriteBytes(dir_ / "RoomHeaders.txt", edited);
  const ToolRun run = RunTamzil(dir_, {"-export", "game.sfc"}, KilledAtRename(3));
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(ReadBytes(dir_ / "RoomHeaders.txt") == exported);
  EXPECT_TRUE(ReadBytes(dir_ / "RoomHeaders.txt.bak") == edited);
}

// What a trace of the calls fsync, rename and openat shows of a run: for each call in order, its
// name and the file it concerns (for fsync the name that the descriptor was opened under).
std::vector<std::pair<std::string, std::string>> SyncsAndRenames(
    const fs::path& dir, const std::vector<std::string>& args) {
  RunTamzil(dir, args, Traced("-o trace -e trace=openat,fsync,rename"));
  std::istringstream trace(ReadText(dir / "trace"));
  fs::remove(dir / "trace");
  std::map<std::string, std::string> opened;  // descriptor to name
  std::vector<std::pair<std::string, std::string>> calls;
  const auto Quoted = [](const std::string& line, std::size_t from) {
    const std::size_t start = line.find('"', from) + 1;
    return line.substr(start, line.find('"', start) - start);
  };
  for (std::string line; std::getline(trace, line);) {
    const std::string result = line.substr(line.rfind("= ") + 2);
    if (line.rfind("openat(", 0) == 0 && result.rfind("-1", 0) != 0) {
      opened[result] = Quoted(line, 0);
    } else if (line.rfind("fsync(", 0) == 0) {
      calls.push_back({"fsync", opened[line.substr(6, line.find(')') - 6)]});
    } else if (line.rfind("rename(", 0) == 0) {
      calls.push_back({"rename", Quoted(line, line.find(',') + 1)});
    }
  }
  return calls;
}

// Each file is synced before it is renamed into place, and its folder after: making either sync a
// no-op fails here, though no run could show it short of a power cut.
TEST_F(EndToEndFaults, SyncsEachFileBeforeItsRenameAndTheFolderAfter) {
  if (!HaveStrace()) GTEST_SKIP() << "needs strace (apt-get install strace)";
  MakeUsersFiles();
  using Calls = std::vector<std::pair<std::string, std::string>>;
  const Calls rebuild = SyncsAndRenames(dir_, {"game.sfc"});
  ASSERT_EQ(rebuild.size(), 3u);
  EXPECT_EQ(rebuild[0].first, "fsync");
  EXPECT_EQ(rebuild[0].second.rfind("Tamzil-", 0), 0u) << rebuild[0].second;
  EXPECT_EQ(rebuild[1], (std::pair<std::string, std::string>{"rename", "_game.sfc"}));
  EXPECT_EQ(rebuild[2], (std::pair<std::string, std::string>{"fsync", "."}));

  // The export with a copy to keep: both temporaries synced, then each rename with its folder.
  WriteText(dir_ / "RoomHeaders.txt", "edited\n");
  const Calls exported = SyncsAndRenames(dir_, {"-export", "game.sfc"});
  ASSERT_EQ(exported.size(), 6u);
  for (std::size_t i : {0u, 1u}) {
    EXPECT_EQ(exported[i].first, "fsync");
    EXPECT_EQ(exported[i].second.rfind("Tamzil-", 0), 0u) << exported[i].second;
  }
  EXPECT_EQ(exported[2], (std::pair<std::string, std::string>{"rename", "RoomHeaders.txt.bak"}));
  EXPECT_EQ(exported[3], (std::pair<std::string, std::string>{"fsync", "."}));
  EXPECT_EQ(exported[4], (std::pair<std::string, std::string>{"rename", "RoomHeaders.txt"}));
  EXPECT_EQ(exported[5], (std::pair<std::string, std::string>{"fsync", "."}));
}

// A file marked append-only (chattr +a) takes no rename over it, for root neither: the export
// asks before either rename, and keeps both files, whichever of them is marked.
TEST_F(EndToEndFaults, ExportWithAnAppendOnlyFileKeepsBoth) {
  // Under Wine the mark shows only as the rename fails, which leaves the copy's temporary named.
  if (TestingWindowsBuild()) GTEST_SKIP() << "Linux tells of the mark before a rename";
  MakeUsersFiles();
  WriteText(dir_ / "RoomHeaders.txt.bak", "an older copy\n");
  for (const char* marked : {"RoomHeaders.txt", "RoomHeaders.txt.bak"}) {
    const std::string file = ShellQuote((dir_ / marked).string());
    if (std::system(("chattr +a " + file + " 2>/dev/null").c_str()) != 0) {
      GTEST_SKIP() << "needs chattr +a (root, a file system with it)";
    }
    const auto before = Snapshot(dir_);
    const ToolRun run = Run({"-export", "game.sfc"});
    EXPECT_EQ(std::system(("chattr -a " + file).c_str()), 0);
    EXPECT_EQ(run.output, std::string(kExporting) + "Could not write " + marked + "\n");
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Snapshot(dir_) == before) << marked << ": a file was changed, added or removed";
  }
}

// In a directory that takes new entries but lets none be renamed or removed (chattr +a), the
// temporary cannot go: the run fails, keeps the old file and names the temporary left behind.
TEST_F(EndToEndFaults, TemporaryThatCannotBeRemovedIsNamed) {
  MakeUsersFiles();
  const std::string directory = ShellQuote(dir_.string());
  if (std::system(("chattr +a " + directory + " 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "needs chattr +a on the temporary directory (root, a file system with it)";
  }
  const auto before = Snapshot(dir_);
  const struct {
    std::vector<std::string> args;
    std::string failure;
    std::size_t temporaries;
  } runs[] = {
      // The export's copy of the edited RoomHeaders.txt is renamed with the file itself, so both
      // temporaries are there when the renames fail.
      {{"-export", "game.sfc"}, std::string(kExporting) + "Could not write RoomHeaders.txt", 2},
      {{"game.sfc"}, "Could not write new ROM file _game.sfc", 1}};
  std::vector<std::string> left;
  for (const auto& [args, failure, temporaries] : runs) {
    const ToolRun run = Run(args);
    const std::string named = "\nCould not remove the temporary file ";
    std::size_t at = run.output.find(named);
    ASSERT_NE(at, std::string::npos) << run.output;
    EXPECT_EQ(run.output.substr(0, at), failure);
    std::vector<std::string> namedHere;
    for (; at != std::string::npos; at = run.output.find(named, at + 1)) {
      const std::string rest = run.output.substr(at + named.size());
      const std::string temporary = rest.substr(0, rest.find(';'));
      EXPECT_EQ(rest.substr(temporary.size(), 11), "; delete it") << run.output;
      EXPECT_EQ(temporary.rfind("Tamzil-", 0), 0u) << temporary;
      EXPECT_TRUE(fs::is_regular_file(dir_ / temporary)) << temporary;
      namedHere.push_back(temporary);
    }
    EXPECT_EQ(namedHere.size(), temporaries) << run.output;
    EXPECT_EQ(run.output.back(), '\n');
    EXPECT_EQ(run.status, 1);
    left.insert(left.end(), namedHere.begin(), namedHere.end());
  }
  EXPECT_EQ(std::system(("chattr -a " + directory).c_str()), 0);
  for (const std::string& temporary : left) fs::remove(dir_ / temporary);
  EXPECT_TRUE(Snapshot(dir_) == before) << "a file was changed, added or removed";
}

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

// How long `args` takes here, started as a sweep starts it, so that the signals of a sweep fall
// across all of a run.
Clock::duration TimeRun(const fs::path& dir, const std::vector<std::string>& args) {
  const auto start = Clock::now();
  int status = 0;
  waitpid(StartNativeTool(dir, args), &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return Clock::now() - start;
}

// Starts the tool with `args` again and again and sends it the signals of `signals` in turn, at
// moments that sweep `duration` (cut to the quickest run that ends by itself) again and again,
// until `stops` runs died of their signal, however much slower or faster the machine runs
// meanwhile. After each run `check(attempt, ended)` looks at the files; `ended` tells whether the
// signal ended the run. Returns how many runs it took.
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
    const auto started = Clock::now();
    const pid_t pid = StartNativeTool(dir, args);
    EXPECT_GT(pid, 0);
    std::this_thread::sleep_for(duration * 5 / 4 * (attempt % kMoments) / kMoments);
    kill(pid, signal);
    int status = 0;
    waitpid(pid, &status, 0);
    const bool ended = WIFSIGNALED(status);
    if (ended) {
      // The tool ends as the signal would have ended it, so that its caller sees the cause.
      EXPECT_EQ(WTERMSIG(status), signal) << "run " << attempt;
      ++stopped;
    } else {
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "run " << attempt;
      // A run measured while the machine was busier would leave most moments after the end.
      duration = std::min(duration, Clock::now() - started);
    }
    check(attempt, ended);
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
  const int runs =
      SweepSignals(dir_, {"game.sfc"}, duration, {SIGKILL}, kKills, [&](int attempt, bool) {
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

// Any signal that ends a process, at any moment of a rebuild or an export, removes the temporary:
// the directory holds just what it held. A run that a signal ended left the old file; a run that
// exited 0 has put the whole new one in place, even when a signal came after the rename.
TEST_F(EndToEndFaults, SignalAtAnyMomentLeavesNoTemporaryAndTheStatusTellsTheOutcome) {
  MakeUsersFiles(16 << 20);
  const std::vector<int> signals = {SIGINT,  SIGTERM,   SIGHUP,      SIGQUIT, SIGPIPE,
                                    SIGALRM, SIGUSR1,   SIGUSR2,     SIGXCPU, SIGXFSZ,
                                    SIGPROF, SIGVTALRM, SIGRTMIN + 1};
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
    // An export keeps the older file, which differs, as RoomHeaders.txt.bak, renamed into place
    // with the new file: the copy, where a run made it, must hold the older bytes whole, and a
    // run that a signal ended made none.
    const auto CheckAndRemoveCopy = [&](int attempt, bool ended) {
      const fs::path copy = dir_ / "RoomHeaders.txt.bak";
      if (!fs::exists(copy)) return;
      EXPECT_FALSE(ended) << "run " << attempt << " died of its signal but kept a copy";
      EXPECT_TRUE(ReadBytes(copy) == older) << "run " << attempt << " kept a partial copy";
      fs::remove(copy);
    };
    CheckAndRemoveCopy(-1, false);

    const int kSignals = 3 * static_cast<int>(signals.size());
    int completed = 0;
    const int runs =
        SweepSignals(dir_, args, duration, signals, kSignals, [&](int attempt, bool ended) {
          CheckAndRemoveCopy(attempt, ended);
          ASSERT_EQ(Listing(), names) << "signal " << attempt << " left a temporary";
          const Bytes now = ReadBytes(dir_ / name);
          if (ended) {
            ASSERT_TRUE(now == older) << "run " << attempt << " died of its signal but wrote";
          } else {
            ASSERT_TRUE(now == newer) << "run " << attempt << " exited 0 without its file";
            ++completed;
            WriteText(dir_ / name, "older");
          }
        });
    std::cout << "[ signals  ] " << kSignals << " of " << runs << " runs of " << name
              << " ended by a signal, none left a temporary; " << completed << " completed\n";
  }
}

// The temporary is never open to more users than the file that it becomes, and has that file's
// mode before its first byte: runs stopped at many moments show it so.
TEST_F(EndToEndFaults, TemporaryHasItsFilesModeBeforeItsFirstByte) {
  MakeUsersFiles(16 << 20);
  const fs::path target = dir_ / "_game.sfc";
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const Clock::duration duration = TimeRun(dir_, {"game.sfc"});
  constexpr int kStops = 60;
  int written = 0;
  for (int stop = 0; stop < kStops; ++stop) {
    const pid_t pid = StartNativeTool(dir_, {"game.sfc"});
    std::this_thread::sleep_for(duration * stop / kStops);
    kill(pid, SIGSTOP);
    int status = 0;
    waitpid(pid, &status, WUNTRACED);
    for (const auto& entry : fs::directory_iterator(dir_)) {
      if (entry.path().extension() != ".tmp") continue;
      const auto mode = static_cast<unsigned>(entry.status().permissions());
      const std::uintmax_t size = fs::file_size(entry.path());
      EXPECT_TRUE(mode == 0640u || (mode == 0600u && size == 0))
          << "a temporary of mode " << std::oct << mode << " holds " << std::dec << size
          << " bytes";
      if (size > 0) ++written;
    }
    kill(pid, SIGCONT);
    if (WIFSTOPPED(status)) waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "run " << stop;
  }
  EXPECT_EQ(static_cast<unsigned>(fs::status(target).permissions()), 0640u);
  std::cout << "[ modes    ] " << kStops << " runs stopped, " << written
            << " while their temporary held bytes\n";
}

// A source that is cut and grown while a rebuild reads it gives "Could not read ROM file NAME" or
// a new ROM built from one length that it had, never one of a length that it never had.
TEST_F(EndToEndFaults, SourceChangingLengthWhileReadIsNotRebuiltWrong) {
  constexpr std::size_t kLong = 16 << 20;
  constexpr std::size_t kShort = 8 << 20;
  const Bytes source = SampleRom(63, kLong);
  const fs::path path = dir_ / "moving.sfc";
  WriteBytes(path, source);
  Export("moving.sfc");
  const std::size_t longNew = ExpectedNewRom(source, HeadersAtPointers(source)).size();
  const std::size_t shortNew =
      ExpectedNewRom(Bytes(source.begin(), source.begin() + kShort), HeadersAtPointers(source))
          .size();

  std::atomic<bool> done{false};
  std::thread mover([&] {
    while (!done) {
      EXPECT_EQ(truncate(path.c_str(), kShort), 0);
      EXPECT_EQ(truncate(path.c_str(), kLong), 0);
    }
  });
  constexpr int kRuns = 30;
  int refused = 0;
  for (int run = 0; run < kRuns; ++run) {
    const ToolRun result = Run({"moving.sfc"});
    if (result.status == 1) {
      EXPECT_EQ(result.output, "Could not read ROM file moving.sfc\n");
      ++refused;
      continue;
    }
    EXPECT_EQ(result.status, 0);
    const std::uintmax_t size = fs::file_size(dir_ / "_moving.sfc");
    EXPECT_TRUE(size == longNew || size == shortNew) << "a new ROM of " << size << " bytes";
  }
  done = true;
  mover.join();
  std::cout << "[ moving   ] " << kRuns << " rebuilds of a source changing length: " << refused
            << " refused\n";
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
