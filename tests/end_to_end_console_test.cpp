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

#include "tests/end_to_end_fixture.h"

namespace {

// Runs the Windows tool with `args` in `dir` on a terminal of its own, as a console program is
// run, and types Ctrl-C there after `delay` (none when negative); returns when it has ended, with
// its exit status (as Wine gives it: the low 8 bits of the Windows status; 128 plus the signal
// when the terminal's interrupt stopped Wine itself, before the program ran), or -1.
// With `ready`, Ctrl-C comes instead as soon as `ready` says so. With `done`, `doneAfter` is set
// to how long the run took until `done` first said so.
int RunOnConsole(const fs::path& dir, const std::string& args, std::chrono::microseconds delay,
                 const std::function<bool()>& ready = nullptr,
                 const std::function<bool()>& done = nullptr,
                 std::chrono::microseconds* doneAfter = nullptr) {
  const auto start = std::chrono::steady_clock::now();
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
  bool seenDone = false;
  for (int waited = 0; waitpid(pid, &status, WNOHANG) == 0; ++waited) {
    if (done && !seenDone && done()) {
      seenDone = true;
      *doneAfter = std::chrono::duration_cast<std::chrono::microseconds>(
          std::chrono::steady_clock::now() - start);
    }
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
  // A run that ended before it was looked at took as long as it ran.
  if (done && !seenDone && done()) {
    *doneAfter = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start);
  }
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
  WriteSource("game.sfc", SampleRom(54, 16 << 20));
  Export();
  // The moments span the run until its new ROM is in place: at times Wine keeps the program's
  // terminal, and the run, for seconds after that.
  std::chrono::microseconds duration(0);
  const auto renamed = [&] { return fs::exists(dir_ / "_game.sfc"); };
  ASSERT_EQ(
      RunOnConsole(dir_, "game.sfc", std::chrono::microseconds(-1), nullptr, renamed, &duration),
      0);
  ASSERT_GT(duration.count(), 0);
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

}  // namespace
