// End to end on a console of its own: Ctrl-C typed at the Windows tool under Wine, and the tool
// started as Explorer starts it, in a window of its own on a virtual X display. It runs alone,
// apart from the other tests, since a console event in Wine may reach other programs than its own.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <sstream>
#include <thread>

#include "tests/end_to_end_fixture.h"

namespace {

// Runs the Windows tool with `args` in `dir` on a terminal of its own, as a console program is
// run, and types Ctrl-C there after `delay` (none when negative); returns when it has ended, with
// its exit status (as Wine gives it: the low 8 bits of the Windows status; 128 plus the signal
// when the terminal's interrupt stopped Wine itself, before the program ran), or -1.
// With `ready`, Ctrl-C comes instead as soon as `ready` says so.
int RunOnConsole(const fs::path& dir, const std::string& args, std::chrono::microseconds delay,
                 const std::function<bool()>& ready = nullptr) {
  int terminal = -1;
  const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (pid == 0) {
    const std::string command = "exec " + WindowsProgramCommand("Tamzil.exe") + " " + args;
    if (chdir(dir.c_str()) == 0) execl("/bin/sh", "sh", "-c", command.c_str(), nullptr);
    _exit(127);
  }
  EXPECT_GT(pid, 0);
  if (pid <= 0) return -1;
  if (ready) {
    for (int waited = 0; waited < 60000 && !ready(); ++waited) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(write(terminal, "\x03", 1), 1);
  } else if (delay.count() >= 0) {
    std::this_thread::sleep_for(delay);
    EXPECT_EQ(write(terminal, "\x03", 1), 1);
  }
  // The tool's end, not the terminal's: Wine's console host may keep the terminal open after it.
  // Whatever is printed is drained meanwhile, so that the tool never waits to write it.
  int status = 0;
  for (int waited = 0; waitpid(pid, &status, WNOHANG) == 0; ++waited) {
    if (waited == 1200) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ADD_FAILURE() << "the tool did not end within 60 s";
      close(terminal);
      return -1;
    }
    pollfd output = {terminal, POLLIN, 0};
    char buffer[256];
    if (poll(&output, 1, 50) > 0 && read(terminal, buffer, sizeof buffer) <= 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  close(terminal);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// What Windows ends a process with when Ctrl-C stops it, as Wine passes it on.
constexpr int kControlCExit = 0xC000013A & 0xFF;

// Wine turns a Ctrl-C typed on the console into the console event that Windows sends, so the
// Windows tool's handler is tried as a user at the keyboard would: whenever it comes, the
// temporary goes and the new ROM is the old one or the whole new one.
TEST_F(EndToEnd, CtrlCOnTheConsoleLeavesNoTemporary) {
  if (!TestingWindowsBuild()) GTEST_SKIP() << "the POSIX signals have a test of their own";
  WriteSource("game.sfc", SampleRom(54, 64 << 20));
  Export();
  const auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(RunOnConsole(dir_, "game.sfc", std::chrono::microseconds(-1)), 0);
  const auto duration = std::chrono::duration_cast<std::chrono::microseconds>(
      std::chrono::steady_clock::now() - start);
  const Bytes newer = ReadBytes(dir_ / "_game.sfc");
  ASSERT_TRUE(newer ==
              ExpectedNewRom(sources_["game.sfc"], HeadersAtPointers(sources_["game.sfc"])));
  const Bytes older = {'o', 'l', 'd'};
  WriteBytes(dir_ / "_game.sfc", older);
  const Names names = Listing();

  constexpr int kMoments = 16;
  int interrupted = 0;
  for (int moment = 0; moment < kMoments; ++moment) {
    const int status = RunOnConsole(dir_, "game.sfc", duration * moment / kMoments);
    // A temporary removed while open goes when its last handle closes, which Wine does as it
    // notices the process's end, a moment after the process itself.
    for (int wait = 0; wait < 100 && Listing() != names; ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(Listing(), names) << "a Ctrl-C at moment " << moment << " left a temporary";
    const Bytes now = ReadBytes(dir_ / "_game.sfc");
    ASSERT_TRUE(now == older || now == newer) << "moment " << moment << " left a partial new ROM";
    // A run that says it failed wrote nothing. (One that Ctrl-C stops while Wine itself starts,
    // before any code of the program runs, gets Wine's default end, with status 0.)
    if (status != 0) {
      EXPECT_TRUE(now == older) << "moment " << moment << " failed with " << status;
    }
    interrupted += now == older ? 1 : 0;
    WriteBytes(dir_ / "_game.sfc", older);
  }
  std::cout << "[ ctrl-c   ] " << interrupted << " of " << kMoments
            << " rebuilds interrupted on the console, none left a temporary\n";
  EXPECT_GT(interrupted, 0) << "no Ctrl-C came in time to interrupt a rebuild";
}

// Ctrl-C while the run writes its temporary: the temporary goes, the old file stays, and the run
// ends as Windows ends a process that Ctrl-C stops, never with the 0 that means success.
TEST_F(EndToEnd, CtrlCWhileTheTemporaryIsWrittenEndsWithoutSuccess) {
  if (!TestingWindowsBuild()) GTEST_SKIP() << "the POSIX signals have a test of their own";
  WriteSource("game.sfc", SampleRom(56, 64 << 20));
  Export();
  const Bytes older = {'o', 'l', 'd'};
  WriteBytes(dir_ / "_game.sfc", older);
  const Names names = Listing();
  const auto writing = [&] {
    for (const std::string& name : Listing()) {
      if (name.rfind("Tamzil-", 0) == 0) return true;
    }
    return false;
  };
  const int status = RunOnConsole(dir_, "game.sfc", std::chrono::microseconds(-1), writing);
  for (int wait = 0; wait < 100 && Listing() != names; ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_EQ(Listing(), names) << "the temporary was left";
  // Only a run whose rename came before the Ctrl-C may succeed, and then with its new ROM.
  if (ReadBytes(dir_ / "_game.sfc") == older) {
    EXPECT_EQ(status, kControlCExit);
  } else {
    EXPECT_EQ(status, 0);
  }
}

// A virtual X display of the test's own, on which Wine opens a console window for a program
// started as Explorer starts one.
class VirtualDisplay {
 public:
  VirtualDisplay() {
    int ready[2];
    if (pipe(ready) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      const int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      const std::string fd = std::to_string(ready[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0",
             "1024x768x24", nullptr);
      _exit(127);
    }
    close(ready[1]);
    char number[16] = {};
    const ssize_t got = read(ready[0], number, sizeof number - 1);
    close(ready[0]);
    if (got > 0) display_ = ":" + std::string(number, static_cast<std::size_t>(got) - 1);
  }
  ~VirtualDisplay() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  const std::string& Name() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

std::string RunShell(const std::string& command) {
  std::FILE* started = popen(command.c_str(), "r");
  std::string output;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, started)) > 0;) {
    output.append(buffer, got);
  }
  pclose(started);
  return output;
}

// The Windows name of a POSIX path, through Wine's drive Z:.
std::string WindowsPath(const fs::path& path) {
  std::string name = "Z:" + path.string();
  std::replace(name.begin(), name.end(), '/', '\\');
  return name;
}

class EndToEndOwnConsole : public EndToEnd {
 protected:
  void SetUp() override {
    if (!TestingWindowsBuild()) GTEST_SKIP() << "a console of its own is Windows' own";
    if (RunShell("command -v Xvfb >/dev/null && command -v xdotool >/dev/null && echo y") !=
        "y\n") {
      // The windows leg installs them; only a run without its packages may lack them.
      if (std::getenv("CI") != nullptr) FAIL() << "missing xvfb or xdotool";
      GTEST_SKIP() << "missing xvfb or xdotool";
    }
    EndToEnd::SetUp();
    // Wine's first console window on a display that it has not drawn on yet at times never
    // shows; once one has shown there, the next ones do. Runs that write nothing make the
    // display ready before the run that a test looks at.
    for (int tries = 0; tries < 3 && !StartInOwnWindow({"--version"}).windowShown; ++tries) {
    }
  }

  // Starts Tamzil.exe with `args` as Explorer does (a console of its own, the working directory
  // C:\windows\system32), waits for its window to show "Press Enter to close this window.",
  // presses Enter there, and gives what the window showed and the exit status.
  std::pair<std::string, int> RunInOwnWindow(const std::vector<std::string>& args) {
    const OwnWindowRun run = StartInOwnWindow(args);
    EXPECT_TRUE(run.windowShown) << "no console window";
    return {run.shown, run.status};
  }

  struct OwnWindowRun {
    std::string shown;
    int status = 0;
    bool windowShown = false;
  };
  OwnWindowRun StartInOwnWindow(const std::vector<std::string>& args) {
    const std::string display = "DISPLAY=" + display_.Name() + " ";
    std::string command =
        display + "setsid " + WineCommand("start /wait /d 'C:\\windows\\system32' /unix ") +
        ShellQuote(std::string(std::getenv("TAMZIL_WINDOWS_BUILD")) + "/Tamzil.exe");
    for (const std::string& arg : args) command += " " + ShellQuote(arg);
    std::FILE* started = StartCommand(dir_, command);
    const fs::path shown = dir_ / "shown.txt";
    const std::string findWindow = display + "xdotool search --name 'Tamzil\\.exe$' 2>/dev/null";
    for (int wait = 0; wait < 300 && RunShell(findWindow).empty(); ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // The window is there before the tool asks whether its console is its own; the reader that
    // attaches to the console would make it a shared one, so it comes only once the tool has
    // long asked.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    std::string screen;
    const bool windowSeen = !RunShell(findWindow).empty();
    for (int wait = 0; windowSeen && wait < 300; ++wait) {
      fs::remove(shown);
      FinishCommand(StartCommand(dir_, WindowsProgramCommand("read_console.exe") + " Tamzil.exe " +
                                           ShellQuote(WindowsPath(shown))));
      screen = fs::exists(shown) ? ReadText(shown) : "";
      if (screen.find("Press Enter to close this window.") != std::string::npos) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    fs::remove(shown);
    // The run has ended, and its window waits: Enter on it ends the process.
    const std::string windows = RunShell(findWindow);
    std::istringstream lines(windows);
    for (std::string window; std::getline(lines, window);) {
      RunShell(display + "xdotool key --window " + window + " Return >/dev/null 2>&1");
    }
    const int status = FinishCommand(started);
    return {screen, status, !windows.empty()};
  }

  VirtualDisplay display_;
};

TEST_F(EndToEndOwnConsole, DropExportsThenRebuildsBesideTheRomAndWaitsForEnter) {
  const Bytes source = SampleRom(55);
  WriteSource("roms/game.sfc", source);
  const std::string rom = WindowsPath(dir_ / "roms" / "game.sfc");
  const std::string folder = WindowsPath(dir_ / "roms") + "\\";

  const auto [exported, exportStatus] = RunInOwnWindow({rom});
  EXPECT_EQ(exported, std::string(kExporting) + folder + "RoomHeaders.txt\n" +
                          "Edit RoomHeaders.txt, then drop game.sfc on Tamzil.exe again to build "
                          "_game.sfc\n"
                          "Press Enter to close this window.\n");
  EXPECT_EQ(exportStatus, 0);
  const RoomHeaders headers = HeadersAtPointers(source);
  EXPECT_EQ(ReadText(dir_ / "roms" / "RoomHeaders.txt"), ExpectedExportText(headers));
  EXPECT_FALSE(fs::exists(fs::path(std::getenv("WINEPREFIX")) / "drive_c/windows/system32" /
                          "RoomHeaders.txt"));

  RoomHeaders edited = headers;
  edited[5][kFirstExitValueByte] = 200;
  WriteText(dir_ / "roms" / "RoomHeaders.txt", ExpectedExportText(edited));
  const auto [rebuilt, rebuildStatus] = RunInOwnWindow({rom});
  EXPECT_EQ(rebuilt, folder + "_game.sfc\nPress Enter to close this window.\n");
  EXPECT_EQ(rebuildStatus, 0);
  EXPECT_TRUE(ReadBytes(dir_ / "roms" / "_game.sfc") == ExpectedNewRom(source, edited));

  // A run that fails shows why, waits too, and ends with its status.
  WriteText(dir_ / "roms" / "RoomHeaders.txt",
            ReplaceRoomLine(ExpectedExportText(edited), 7, "7:300-0,1-0,2-0,3-0,4-0"));
  const auto [refused, refusedStatus] = RunInOwnWindow({rom});
  EXPECT_EQ(refused,
            "RoomHeaders.txt:9: Hole/Warp value 300 is out of range 0-255\n"
            "Press Enter to close this window.\n");
  EXPECT_EQ(refusedStatus, 1);
  EXPECT_EQ(ListDirectory(dir_ / "roms"), (Names{"RoomHeaders.txt", "_game.sfc", "game.sfc"}));
}

// `text` without its blanks and line ends: the window breaks a long line where its rows end.
std::string WithoutBlanks(std::string text) {
  text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\n'; }),
             text.end());
  return text;
}

// What a drop does with RoomHeaders.txt and with several files: a ROM and the RoomHeaders.txt
// beside it, in either order, rebuild; anything else is refused with what to drop instead, and
// nothing is written.
TEST_F(EndToEndOwnConsole, DropsOfSeveralFilesOrOfTheTextDoWhatTheHandMeant) {
  const Bytes source = SampleRom(56);
  WriteSource("roms/game.sfc", source);
  WriteSource("roms/other.sfc", SampleRom(57));
  RoomHeaders edited = HeadersAtPointers(source);
  edited[9][kFirstExitValueByte] = 201;
  WriteText(dir_ / "roms" / "RoomHeaders.txt", ExpectedExportText(edited));
  fs::create_directories(dir_ / "notes");
  WriteText(dir_ / "notes" / "RoomHeaders.txt", ExpectedExportText(edited));
  const std::string folder = WindowsPath(dir_ / "roms") + "\\";
  const std::string rom = folder + "game.sfc";
  const std::string text = folder + "RoomHeaders.txt";
  const std::string otherText = WindowsPath(dir_ / "notes" / "RoomHeaders.txt");
  const std::string wait = "Press Enter to close this window.\n";

  const struct {
    std::vector<std::string> dropped;
    std::string shown;
  } refused[] = {
      {{text},
       "Drop the ROM on Tamzil.exe, not RoomHeaders.txt: a dropped ROM is rebuilt from the "
       "RoomHeaders.txt beside it"},
      {{rom, folder + "other.sfc"},
       "Drop one ROM at a time: game.sfc and other.sfc would share one RoomHeaders.txt"},
      {{otherText, rom},
       "A dropped ROM is rebuilt from the RoomHeaders.txt beside it, in " + folder + ", not from " +
           otherText},
  };
  const Names before = ListDirectory(dir_ / "roms");
  for (const auto& c : refused) {
    const auto [shown, status] = RunInOwnWindow(c.dropped);
    EXPECT_EQ(WithoutBlanks(shown), WithoutBlanks(c.shown + wait)) << shown;
    EXPECT_EQ(shown.find("Tamzil.exe -export"), std::string::npos) << shown;
    EXPECT_EQ(status, 1) << c.shown;
    EXPECT_EQ(ListDirectory(dir_ / "roms"), before) << c.shown;
  }

  for (const auto& dropped : {std::vector<std::string>{rom, text}, {text, rom}}) {
    fs::remove(dir_ / "roms" / "_game.sfc");
    const auto [shown, status] = RunInOwnWindow(dropped);
    EXPECT_EQ(shown, folder + "_game.sfc\n" + wait);
    EXPECT_EQ(status, 0);
    EXPECT_TRUE(ReadBytes(dir_ / "roms" / "_game.sfc") == ExpectedNewRom(source, edited));
  }

  // A folder that takes no new file (an immutable one, which root cannot write either).
  WriteSource("locked/game.sfc", source);
  const std::string locked = ShellQuote((dir_ / "locked").string());
  if (RunShell("chattr +i " + locked + " 2>/dev/null && echo y") != "y\n") return;
  const std::string lockedFolder = WindowsPath(dir_ / "locked") + "\\";
  const auto [shown, status] = RunInOwnWindow({lockedFolder + "game.sfc"});
  RunShell("chattr -i " + locked);
  EXPECT_EQ(WithoutBlanks(shown),
            WithoutBlanks("The folder " + lockedFolder +
                          " cannot be written, and a drop writes RoomHeaders.txt and the new ROM "
                          "beside the ROM: copy the ROM to a folder of your own and drop it from "
                          "there\n" +
                          wait));
  EXPECT_EQ(status, 1);
  EXPECT_EQ(ListDirectory(dir_ / "locked"), Names{"game.sfc"});
}

TEST_F(EndToEndOwnConsole, DoubleClickShowsTheHelpAndThePageAndWaits) {
  const auto [shown, status] = RunInOwnWindow({});
  EXPECT_EQ(shown.rfind("Usage: Tamzil [-export] ROMname\n", 0), 0u) << shown;
  EXPECT_NE(shown.find("Tamzil.html, beside Tamzil.exe, does the whole job in a web browser."),
            std::string::npos)
      << shown;
  EXPECT_NE(shown.find("\nPress Enter to close this window.\n"), std::string::npos) << shown;
  EXPECT_EQ(status, 0);
}

}  // namespace
