// End to end on a console: Ctrl-C typed at the Windows tool under Wine. It runs alone, apart from
// the other tests, since a console event in Wine may reach other programs than its own.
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
#include <utility>

#include "tests/end_to_end_fixture.h"

namespace {

// How a run on the console is watched. Ctrl-C is typed `delay` after `ready` first says so (after
// the start without `ready`), and never when `delay` is negative. `readyAfter` and `doneAfter`,
// when given, are set to how long the run took until `ready` and `done` first said so.
struct ConsoleWatch {
  std::function<bool(pid_t)> ready;
  std::chrono::microseconds delay{-1};
  std::function<bool()> done;
  std::chrono::microseconds* readyAfter = nullptr;
  std::chrono::microseconds* doneAfter = nullptr;
};

// Ctrl-C `delay` after `ready` first says so.
ConsoleWatch CtrlCAfter(std::function<bool(pid_t)> ready, std::chrono::microseconds delay) {
  ConsoleWatch watch;
  watch.ready = std::move(ready);
  watch.delay = delay;
  return watch;
}

// Runs the Windows tool with `args` in `dir` on a terminal of its own, as a console program is
// run, watched as `watch` says; returns when it has ended, with its exit status (as Wine gives
// it: the low 8 bits of the Windows status; 128 plus the signal when the terminal's interrupt
// stopped Wine itself, before the program ran), or -1.
int RunOnConsole(const fs::path& dir, const std::string& args, const ConsoleWatch& watch) {
  const auto start = std::chrono::steady_clock::now();
  const auto since = [&] {
    return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() -
                                                                 start);
  };
  int terminal = -1;
  const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (pid == 0) {
    const std::string command = "exec " + WindowsProgramCommand("Tamzil.exe") + " " + args;
    if (chdir(dir.c_str()) == 0) execl("/bin/sh", "sh", "-c", command.c_str(), nullptr);
    _exit(127);
  }
  EXPECT_GT(pid, 0);
  if (pid <= 0) return -1;
  std::chrono::microseconds readyAt(-1);
  bool typed = watch.delay.count() < 0;
  bool seenDone = false;
  const auto Look = [&](bool running) {
    if (readyAt.count() < 0 && (!watch.ready || watch.ready(pid))) {
      readyAt = since();
      if (watch.readyAfter != nullptr) *watch.readyAfter = readyAt;
    }
    if (running && !typed && readyAt.count() >= 0 && since() >= readyAt + watch.delay) {
      typed = true;
      EXPECT_EQ(write(terminal, "\x03", 1), 1);
    }
    if (watch.done && !seenDone && watch.done()) {
      seenDone = true;
      if (watch.doneAfter != nullptr) *watch.doneAfter = since();
    }
  };
  // The tool's end, not the terminal's: Wine's console host may keep the terminal open after it.
  // Whatever is printed is drained meanwhile, so that the tool never waits to write it.
  int status = 0;
  while (waitpid(pid, &status, WNOHANG) == 0) {
    Look(true);
    if (since() > std::chrono::seconds(60)) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ADD_FAILURE() << "the tool did not end within 60 s";
      close(terminal);
      return -1;
    }
    pollfd output = {terminal, POLLIN, 0};
    char buffer[256];
    if (poll(&output, 1, 1) > 0 && read(terminal, buffer, sizeof buffer) <= 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
  close(terminal);
  Look(false);  // a run that ended before it was looked at took as long as it ran
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Whether the process `pid` has a file of `dir` open, or has written one there: the tool's own
// code runs, past Wine's start.
bool RunsIn(pid_t pid, const fs::path& dir, const Names& before) {
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    if (fs::read_symlink(entry.path(), error).parent_path() == dir) return true;
  }
  return ListDirectory(dir) != before;
}

// What Windows ends a process with when Ctrl-C stops it, as Wine passes it on.
constexpr int kControlCExit = 0xC000013A & 0xFF;

// Wine turns a Ctrl-C typed on the console into the console event that Windows sends, so the
// Windows tool's handler is tried as a user at the keyboard would: whenever it comes, the
// temporary goes and the new ROM is the old one or the whole new one.
TEST_F(EndToEnd, CtrlCOnTheConsoleLeavesNoTemporary) {
  if (!TestingWindowsBuild()) GTEST_SKIP() << "the POSIX signals have a test of their own";
  WriteSource("game.sfc", SampleRom(54, 16 << 20));
  Export();
  // The moments span the run from the start of the tool's own code until its new ROM is in
  // place. Ctrl-C before that meets Wine's start, which writes nothing, and at times hangs there
  // for good; after it, Wine at times keeps the program's terminal, and the run, for seconds.
  const Names first = Listing();
  const auto renamed = [&] { return fs::exists(dir_ / "_game.sfc"); };
  std::chrono::microseconds ran(0), done(0);
  const auto firstRuns = [&](pid_t pid) { return RunsIn(pid, dir_, first); };
  ASSERT_EQ(RunOnConsole(dir_, "game.sfc",
                         {firstRuns, std::chrono::microseconds(-1), renamed, &ran, &done}),
            0);
  const std::chrono::microseconds span = done - ran;
  ASSERT_GT(span.count(), 0);
  const Bytes newer = ReadBytes(dir_ / "_game.sfc");
  ASSERT_TRUE(newer ==
              ExpectedNewRom(sources_["game.sfc"], HeadersAtPointers(sources_["game.sfc"])));
  const Bytes older = {'o', 'l', 'd'};
  WriteBytes(dir_ / "_game.sfc", older);
  const Names names = Listing();
  const auto runs = [&](pid_t pid) { return RunsIn(pid, dir_, names); };

  constexpr int kMoments = 16;
  int interrupted = 0;
  for (int moment = 0; moment < kMoments; ++moment) {
    const int status = RunOnConsole(dir_, "game.sfc", CtrlCAfter(runs, span * moment / kMoments));
    // A temporary removed while open goes when its last handle closes, which Wine does as it
    // notices the process's end, a moment after the process itself.
    for (int wait = 0; wait < 100 && Listing() != names; ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(Listing(), names) << "a Ctrl-C at moment " << moment << " left a temporary";
    const Bytes now = ReadBytes(dir_ / "_game.sfc");
    ASSERT_TRUE(now == older || now == newer) << "moment " << moment << " left a partial new ROM";
    // A run that says it failed wrote nothing.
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
  const auto writing = [&](pid_t) {
    for (const std::string& name : Listing()) {
      if (name.rfind("Tamzil-", 0) == 0) return true;
    }
    return false;
  };
  const int status =
      RunOnConsole(dir_, "game.sfc", CtrlCAfter(writing, std::chrono::microseconds(0)));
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

}  // namespace
