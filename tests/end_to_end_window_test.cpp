// End to end in a window of its own: the Windows tool started as Explorer starts it, on a double
// click or a drop, in a console window that Wine draws on a virtual X display of the test's own.
// Each test runs a copy of the tool of its own, which the reader of its window finds by its path,
// so that these tests run beside the others.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "tests/end_to_end_fixture.h"

namespace {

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

// `text` without its blanks and line ends: the window breaks a long line where its rows end.
std::string WithoutBlanks(std::string text) {
  text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\n'; }),
             text.end());
  return text;
}

// Removes the folder that Debian's wineserver makes in /tmp for the prefix `prefix`
// (wine-XXXXXX/server-DEVICE-INODE) and leaves there when it ends.
void RemoveServerFolder(const fs::path& prefix) {
  struct stat status;
  if (stat(prefix.c_str(), &status) != 0) return;
  std::ostringstream name;
  name << "server-" << std::hex << status.st_dev << "-" << status.st_ino;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/tmp", error)) {
    if (entry.path().filename().string().rfind("wine-", 0) != 0) continue;
    if (fs::remove_all(entry.path() / name.str(), error) > 0) fs::remove(entry.path(), error);
  }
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
    program_ = MakeTemporaryDirectory() / "Tamzil.exe";
    fs::copy_file(fs::path(std::getenv("TAMZIL_WINDOWS_BUILD")) / "Tamzil.exe", program_);
    // One display for all these tests, on which Wine shows the windows and gives them the
    // keyboard, and a Wine of their own started there. Wine's desktop takes the display of the
    // program that starts it: on the shared Wine, which the other tests started with none, a
    // console window took 10 to 30 s to show, or never showed.
    if (display_ == nullptr) {
      display_ = new VirtualDisplay();
      prefix_ = new fs::path(MakeTemporaryDirectory());
      setenv("WINEPREFIX", prefix_->c_str(), 1);
      // With its desktop, which draws the windows, and without the installers of .NET and of
      // the HTML engine, and the menus in the user's home, which a new prefix would otherwise
      // start and write.
      setenv("WINEDLLOVERRIDES", "mscoree,mshtml=;winemenubuilder.exe=d", 1);
      RunShell("wineserver --persistent && DISPLAY=" + display_->Name() + " " +
               WineCommand("wineboot --init") + " >/dev/null 2>&1");
    }
  }

  static void TearDownTestSuite() {
    if (prefix_ != nullptr) {
      RunShell("wineserver -k >/dev/null 2>&1");
      RemoveServerFolder(*prefix_);
      fs::remove_all(*prefix_);
    }
    delete prefix_;
    prefix_ = nullptr;
    delete display_;
    display_ = nullptr;
  }

  void TearDown() override {
    if (!program_.empty()) fs::remove_all(program_.parent_path());
    EndToEnd::TearDown();
  }

  // Starts Tamzil.exe with `args` as Explorer does (a console of its own, the working directory
  // C:\windows\system32), waits for its window to show "Press Enter to close this window.",
  // presses Enter there, and gives what the window showed and the exit status. With `answer`, once
  // the window shows `question`, types `answer` there and Enter first.
  std::pair<std::string, int> RunInOwnWindow(const std::vector<std::string>& args,
                                             const std::string& question = "",
                                             const std::string& answer = "") {
    const std::string display = "DISPLAY=" + display_->Name() + " ";
    std::string command = display + "setsid " +
                          WineCommand("start /wait /d 'C:\\windows\\system32' /unix ") +
                          ShellQuote(program_.string());
    for (const std::string& arg : args) command += " " + ShellQuote(arg);
    std::FILE* started = StartCommand(dir_, command);
    const fs::path shown = dir_ / "shown.txt";
    const std::string findWindow = display + "xdotool search --name 'Tamzil\\.exe$' 2>/dev/null";
    for (int wait = 0; wait < 300 && RunShell(findWindow).empty(); ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    // The reader attaches to the console, which a tool that asks then whether its console is
    // its own would take for a shared one. The tool asks as its console host starts, and the
    // window shows as that host ends its start: in traces the tool had asked a tenth of a
    // second before the window showed, but on a loaded machine runs read half a second after it
    // were at times taken for typed commands. So the reader comes only once the tool has long
    // asked.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    std::string screen;
    const bool windowSeen = !RunShell(findWindow).empty();
    // Types `keys` (xdotool's words) in every window of the tool. A click gives the window the
    // keyboard first: on a display of its own no window manager does.
    const auto Press = [&](const std::string& keys) {
      const std::string windows = RunShell(findWindow);
      std::istringstream lines(windows);
      for (std::string window; std::getline(lines, window);) {
        RunShell(display + "xdotool mousemove --window " + window +
                 " 10 10 click 1 sleep 0.2 key " + keys + " >/dev/null 2>&1");
      }
      return windows;
    };
    std::string awaited = question.empty() ? kClose : question;
    for (int wait = 0; windowSeen && wait < 300; ++wait) {
      fs::remove(shown);
      FinishCommand(StartCommand(dir_, WindowsProgramCommand("read_console.exe") + " " +
                                           ShellQuote(WindowsPath(program_)) + " " +
                                           ShellQuote(WindowsPath(shown))));
      screen = fs::exists(shown) ? ReadText(shown) : "";
      if (WithoutBlanks(screen).find(WithoutBlanks(awaited)) != std::string::npos) {
        if (awaited == kClose) break;
        // The question is answered, and the run goes on to its end.
        std::string keys;
        for (char c : answer) keys += std::string(1, c) + " ";
        Press(keys + "Return");
        awaited = kClose;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    fs::remove(shown);
    // The run has ended, and its window waits: Enter on it ends the process.
    const std::string windows = Press("Return");
    EXPECT_FALSE(windows.empty()) << "no console window";
    return {screen, FinishCommand(started)};
  }

  static constexpr const char* kClose = "Press Enter to close this window.";
  static VirtualDisplay* display_;
  static fs::path* prefix_;  // the folder of this Wine
  fs::path program_;         // the test's own copy of Tamzil.exe
};

VirtualDisplay* EndToEndOwnConsole::display_ = nullptr;
fs::path* EndToEndOwnConsole::prefix_ = nullptr;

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
  // The refusal names the file where it lies, as the lines of files written do.
  EXPECT_EQ(WithoutBlanks(refused),
            WithoutBlanks(folder + "RoomHeaders.txt:9: Hole/Warp value 300 is out of range 0-255\n"
                                   "Press Enter to close this window.\n"));
  EXPECT_EQ(refusedStatus, 1);
  EXPECT_EQ(ListDirectory(dir_ / "roms"), (Names{"RoomHeaders.txt", "_game.sfc", "game.sfc"}));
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
  const std::string wait = std::string(kClose) + "\n";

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

  // A folder that takes no new file (an immutable one, which root cannot write either): the ROM
  // is to be copied with the RoomHeaders.txt beside it.
  WriteSource("locked/game.sfc", source);
  WriteText(dir_ / "locked" / "RoomHeaders.txt", ExpectedExportText(edited));
  const std::string locked = ShellQuote((dir_ / "locked").string());
  if (RunShell("chattr +i " + locked + " 2>/dev/null && echo y") != "y\n") return;
  const std::string lockedFolder = WindowsPath(dir_ / "locked") + "\\";
  const auto [shown, status] = RunInOwnWindow({lockedFolder + "game.sfc"});
  RunShell("chattr -i " + locked);
  EXPECT_EQ(WithoutBlanks(shown),
            WithoutBlanks("The folder " + lockedFolder +
                          " cannot be written, and a drop writes RoomHeaders.txt and the new ROM "
                          "beside the ROM: copy the ROM and its RoomHeaders.txt to a folder of "
                          "your own and drop the ROM from there\n" +
                          wait));
  EXPECT_EQ(status, 1);
  EXPECT_EQ(ListDirectory(dir_ / "locked"), (Names{"RoomHeaders.txt", "game.sfc"}));
}

// Files dropped that are no ROM are named for what they are, and nothing is written: a second
// download of the text, a folder beside the ROM, and two ROMs of two folders.
TEST_F(EndToEndOwnConsole, DropsOfWhatIsNoRomNameIt) {
  WriteSource("roms/game.sfc", SampleRom(58));
  WriteSource("more/other.sfc", SampleRom(59));
  WriteText(dir_ / "roms" / "RoomHeaders (1).txt", "a second download\n");
  fs::create_directories(dir_ / "roms" / "saves");
  const std::string folder = WindowsPath(dir_ / "roms") + "\\";
  const std::string rom = folder + "game.sfc";
  const std::string copy = folder + "RoomHeaders (1).txt";
  const std::string onlyRoomHeaders =
      "RoomHeaders (1).txt, which is a text file; the exits are read only from a file named "
      "RoomHeaders.txt beside the ROM: rename RoomHeaders (1).txt to RoomHeaders.txt to use it";
  const struct {
    std::vector<std::string> dropped;
    std::string shown;
  } refused[] = {
      {{copy}, "Drop the ROM on Tamzil.exe, not " + onlyRoomHeaders},
      {{rom, folder + "saves"},
       "Drop the ROM alone, or with the RoomHeaders.txt beside it, not saves, which is a folder"},
      {{rom, WindowsPath(dir_ / "more" / "other.sfc")},
       "Drop one ROM at a time: game.sfc and other.sfc are each rebuilt from the RoomHeaders.txt "
       "beside them"},
  };
  const Names before = ListDirectory(dir_ / "roms");
  for (const auto& c : refused) {
    const auto [shown, status] = RunInOwnWindow(c.dropped);
    EXPECT_EQ(WithoutBlanks(shown), WithoutBlanks(c.shown + "\n" + kClose + "\n")) << shown;
    EXPECT_EQ(status, 1) << c.shown;
    EXPECT_EQ(ListDirectory(dir_ / "roms"), before) << c.shown;
  }
}

// A second ROM dropped beside a RoomHeaders.txt exported from another ROM: the window says that the
// text seems to be another ROM's and what to do, and builds nothing unless the user says so there.
TEST_F(EndToEndOwnConsole, DropBesideAnotherRomsTextAsksFirst) {
  const Bytes game = SampleRom(60);
  const Bytes other = SampleRom(61);
  WriteSource("roms/game.sfc", game);
  WriteSource("roms/other.sfc", other);
  const RoomHeaders headers = HeadersAtPointers(game);
  WriteText(dir_ / "roms" / "RoomHeaders.txt", ExpectedExportText(headers));
  const RoomHeaders otherHeaders = HeadersAtPointers(other);
  std::size_t differing = 0;
  for (std::size_t room = 0; room < 320; ++room) {
    differing +=
        !std::equal(headers[room].begin() + 7, headers[room].end(), otherHeaders[room].begin() + 7);
  }
  ASSERT_GT(differing, 160u);
  const std::string folder = WindowsPath(dir_ / "roms") + "\\";
  const std::string question =
      folder + "RoomHeaders.txt differs from other.sfc in " + std::to_string(differing) +
      " of the 320 rooms: it seems to belong to another ROM. To start afresh for other.sfc, move "
      "RoomHeaders.txt out of its folder and drop other.sfc on Tamzil.exe again.\n"
      "Type y and press Enter to build _other.sfc from it all the same, or press Enter to stop.";

  const auto [stopped, stoppedStatus] = RunInOwnWindow({folder + "other.sfc"}, question, "");
  EXPECT_EQ(WithoutBlanks(stopped),
            WithoutBlanks(question + "\nNothing was written.\n" + kClose + "\n"));
  EXPECT_EQ(stoppedStatus, 1);
  EXPECT_FALSE(fs::exists(dir_ / "roms" / "_other.sfc"));

  const auto [built, builtStatus] = RunInOwnWindow({folder + "other.sfc"}, question, "y");
  EXPECT_EQ(WithoutBlanks(built),
            WithoutBlanks(question + "\ny\n" + folder + "_other.sfc\n" + kClose + "\n"));
  EXPECT_EQ(builtStatus, 0);
  // The exits of game.sfc's text, every other byte of other.sfc's headers.
  RoomHeaders expected = otherHeaders;
  for (std::size_t room = 0; room < 320; ++room) {
    for (std::size_t exit = 0; exit < kExitCount; ++exit) {
      WriteRoomExit(expected[room], exit, ReadRoomExit(headers[room], exit));
    }
  }
  EXPECT_TRUE(ReadBytes(dir_ / "roms" / "_other.sfc") == ExpectedNewRom(other, expected));
}

// A dropped ROM that Tamzil built names the ROM to drop instead; a new ROM that another program
// holds open, or that is read-only, is refused with the reason and what to do.
TEST_F(EndToEndOwnConsole, DropsMeetingARebuiltHeldOrReadOnlyRomSayWhatToDo) {
  const Bytes source = SampleRom(62);
  WriteSource("roms/game.sfc", source);
  WriteText(dir_ / "roms" / "RoomHeaders.txt", ExpectedExportText(HeadersAtPointers(source)));
  const std::string folder = WindowsPath(dir_ / "roms") + "\\";
  ASSERT_EQ(RunTamzil(dir_ / "roms", {"game.sfc"}).status, 0);
  const Bytes built = ReadBytes(dir_ / "roms" / "_game.sfc");
  sources_["roms/_game.sfc"] = built;

  const auto [rebuilt, rebuiltStatus] = RunInOwnWindow({folder + "_game.sfc"});
  EXPECT_NE(rebuilt.find("This ROM has already been rebuilt: rebuild from the original ROM\n"
                         "Drop game.sfc on Tamzil.exe instead: _game.sfc was built from it\n"),
            std::string::npos)
      << rebuilt;
  EXPECT_EQ(rebuiltStatus, 1);

  fs::create_directories(dir_ / "signals");
  std::FILE* holder =
      StartCommand(dir_ / "roms", WindowsProgramCommand("hold_open.exe") + " _game.sfc " +
                                      ShellQuote(WindowsPath(dir_ / "signals")));
  for (int i = 0; i < 600 && !fs::exists(dir_ / "signals" / "holding"); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  const auto [held, heldStatus] = RunInOwnWindow({folder + "game.sfc"});
  WriteText(dir_ / "signals" / "release", "");
  EXPECT_EQ(FinishCommand(holder), 0);
  EXPECT_EQ(WithoutBlanks(held),
            WithoutBlanks("Could not write new ROM file " + folder +
                          "_game.sfc: another program holds it open; close it there, then try "
                          "again\n" +
                          kClose + "\n"));
  EXPECT_EQ(heldStatus, 1);

  FinishCommand(StartCommand(dir_ / "roms", WineCommand("attrib +r _game.sfc")));
  const auto [readOnly, readOnlyStatus] = RunInOwnWindow({folder + "game.sfc"});
  FinishCommand(StartCommand(dir_ / "roms", WineCommand("attrib -r _game.sfc")));
  EXPECT_EQ(WithoutBlanks(readOnly),
            WithoutBlanks("Could not open new ROM file " + folder +
                          "_game.sfc: it is read-only; make it writable or move it away, then "
                          "try again\n" +
                          kClose + "\n"));
  EXPECT_EQ(readOnlyStatus, 1);
  EXPECT_TRUE(ReadBytes(dir_ / "roms" / "_game.sfc") == built);
  EXPECT_EQ(ListDirectory(dir_ / "roms"), (Names{"RoomHeaders.txt", "_game.sfc", "game.sfc"}));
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
