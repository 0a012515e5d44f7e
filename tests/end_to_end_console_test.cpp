// End to end on a console of its own: Ctrl-C typed at the Windows tool under Wine. It runs alone,
// apart from the other tests, since a console event in Wine may reach other programs than its own.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "tests/end_to_end_fixture.h"

namespace {

// Runs the Windows tool with `args` in `dir` on a terminal of its own, as a console program is
// run, and types Ctrl-C there after `delay` (none when negative); returns when it has ended.
void RunOnConsole(const fs::path& dir, const std::string& args, std::chrono::microseconds delay) {
  int terminal = -1;
  const pid_t pid = forkpty(&terminal, nullptr, nullptr, nullptr);
  if (pid == 0) {
    const std::string command = "exec " + WindowsProgramCommand("Tamzil.exe") + " " + args;
    if (chdir(dir.c_str()) == 0) execl("/bin/sh", "sh", "-c", command.c_str(), nullptr);
    _exit(127);
  }
  ASSERT_GT(pid, 0);
  if (delay.count() >= 0) {
    std::this_thread::sleep_for(delay);
    ASSERT_EQ(write(terminal, "\x03", 1), 1);
  }
  // The tool's end, not the terminal's: Wine's console host may keep the terminal open after it.
  // Whatever is printed is drained meanwhile, so that the tool never waits to write it.
  int status = 0;
  for (int waited = 0; waitpid(pid, &status, WNOHANG) == 0; ++waited) {
    if (waited == 1200) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      FAIL() << "the tool did not end within 60 s";
    }
    pollfd output = {terminal, POLLIN, 0};
    char buffer[256];
    if (poll(&output, 1, 50) > 0 && read(terminal, buffer, sizeof buffer) <= 0) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  close(terminal);
}

// Wine turns a Ctrl-C typed on the console into the console event that Windows sends, so the
// Windows tool's handler is tried as a user at the keyboard would: whenever it comes, the
// temporary goes and the new ROM is the old one or the whole new one.
TEST_F(EndToEnd, CtrlCOnTheConsoleLeavesNoTemporary) {
  if (!TestingWindowsBuild()) GTEST_SKIP() << "the POSIX signals have a test of their own";
  WriteSource("game.sfc", SampleRom(54, 64 << 20));
  Export();
  const auto start = std::chrono::steady_clock::now();
  RunOnConsole(dir_, "game.sfc", std::chrono::microseconds(-1));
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
    RunOnConsole(dir_, "game.sfc", duration * moment / kMoments);
    // A temporary removed while open goes when its last handle closes, which Wine does as it
    // notices the process's end, a moment after the process itself.
    for (int wait = 0; wait < 100 && Listing() != names; ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(Listing(), names) << "a Ctrl-C at moment " << moment << " left a temporary";
    const Bytes now = ReadBytes(dir_ / "_game.sfc");
    ASSERT_TRUE(now == older || now == newer) << "moment " << moment << " left a partial new ROM";
    interrupted += now == older ? 1 : 0;
    WriteBytes(dir_ / "_game.sfc", older);
  }
  std::cout << "[ ctrl-c   ] " << interrupted << " of " << kMoments
            << " rebuilds interrupted on the console, none left a temporary\n";
  EXPECT_GT(interrupted, 0) << "no Ctrl-C came in time to interrupt a rebuild";
}

}  // namespace
