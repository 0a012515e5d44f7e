// Starts the tool through the shell and captures what it prints.
#include "tests/tool_runner.h"

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <stdexcept>

// Builds shell command lines, runs them through popen, and collects their output and exit status.
// RunTamzil joins the tool chosen by the environment with quoted arguments and hands the line to
// RunCommand, which starts it, reads the pipe to its end and only then waits for the status. The
// remaining functions read, write and list the files that a run works on, and throw when a file
// cannot be read.
std::string ShellQuote(const std::string& word) {
  std::string quoted = "'";
  // Nothing can be escaped inside single quotes, so a quote closes the word, adds an escaped quote
  // and reopens it: it's becomes 'it'\''s'.
  for (char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

namespace {

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  // A std::string must not be built from null; an unset variable therefore reads the same as an
  // empty one.
  return value != nullptr ? value : "";
}

std::string ToolCommand() {
  if (TestingWindowsBuild()) return WindowsProgramCommand("Tamzil.exe");
  const std::string command = Environment("TAMZIL_COMMAND");
  // TAMZIL_COMMAND stays unquoted, so the shell splits it and it may carry arguments; the path is
  // quoted to remain one word.
  return command.empty() ? ShellQuote(NativeToolPath()) : command;
}

}  // namespace

std::string NativeToolPath() { return TAMZIL_BINARY; }

bool TestingWindowsBuild() { return !Environment("TAMZIL_WINDOWS_BUILD").empty(); }

std::string WineCommand(const std::string& commandLine) {
  const std::string wine = Environment("TAMZIL_WINE");
  // Wine maps Unix file names to Windows ones by the locale's character set: in the POSIX locale
  // of a login shell without LANG it garbles every name beyond ASCII. C.UTF-8 is on every system.
  return "env LC_ALL=C.UTF-8 " + (wine.empty() ? std::string("wine") : wine) + " " + commandLine;
}

std::string WindowsProgramCommand(const std::string& program) {
  return WineCommand(ShellQuote(Environment("TAMZIL_WINDOWS_BUILD") + "/" + program));
}

std::FILE* StartCommand(const std::filesystem::path& directory, const std::string& command) {
  // With && a failed cd skips the command joined to it. The empty standard input keeps a program
  // that reads it from waiting for a terminal.
  const std::string line =
      "cd " + ShellQuote(directory.string()) + " && " + command + " </dev/null";
  std::FILE* started = popen(line.c_str(), "r");
  // Null means that the pipe or the process could not be made; a command that the shell cannot
  // find shows up only in the exit status.
  if (started == nullptr) throw std::runtime_error("cannot start: " + line);
  return started;
}

int FinishCommand(std::FILE* started) {
  const int status = pclose(started);
  // A child that died of a signal gets the status that a shell reports for it.
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

ToolRun RunTamzil(const std::filesystem::path& directory, const std::vector<std::string>& args,
                  const std::string& preamble) {
  // Nothing is put between the two, so a preamble must end with its own separator, such as a
  // semicolon.
  std::string command = preamble + ToolCommand();
  for (const std::string& arg : args) command += " " + ShellQuote(arg);
  return RunCommand(directory, command);
}

ToolRun RunCommand(const std::filesystem::path& directory, const std::string& command) {
  std::FILE* started = StartCommand(directory, command);
  ToolRun run;
  char buffer[4096];
  for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, started)) > 0;) {
    run.output.append(buffer, got);
  }
  run.status = FinishCommand(started);
  // Drops every carriage return, not only those before a line feed, so that Windows output
  // compares equal to native output.
  run.output.erase(std::remove(run.output.begin(), run.output.end(), '\r'), run.output.end());
  return run;
}

Bytes ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) throw std::runtime_error("cannot read " + path.string());
  // Opening at the end makes the position the file's size; the seek back must come before the
  // read.
  Bytes bytes(static_cast<std::size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  if (!in) throw std::runtime_error("cannot read " + path.string());
  return bytes;
}

std::string ReadText(const std::filesystem::path& path) {
  const Bytes bytes = ReadBytes(path);
  return std::string(bytes.begin(), bytes.end());
}

void WriteBytes(const std::filesystem::path& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

void WriteText(const std::filesystem::path& path, const std::string& text) {
  WriteBytes(path, Bytes(text.begin(), text.end()));
}

std::filesystem::path MakeTemporaryDirectory() {
  std::random_device device;
  for (int attempt = 0; attempt < 100; ++attempt) {
    const auto path = std::filesystem::temp_directory_path() /
                      ("tamzil-test-" + std::to_string(device()) + std::to_string(attempt));
    // False means the directory already exists, perhaps from another run, so a new name is tried
    // instead of sharing it.
    if (std::filesystem::create_directory(path)) return path;
  }
  throw std::runtime_error("cannot make a temporary directory");
}

std::vector<std::string> ListDirectory(const std::filesystem::path& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory)) {
    names.push_back(entry.path().filename().string());
  }
  // Directory iteration has no specified order.
  std::sort(names.begin(), names.end());
  return names;
}

std::map<std::string, Bytes> Snapshot(const std::filesystem::path& dir) {
  std::map<std::string, Bytes> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    const std::string name = std::filesystem::relative(entry.path(), dir).string();
    // A directory is recorded as the single byte '/', so that empty ones appear in the snapshot
    // too.
    files[name] = entry.is_regular_file() ? ReadBytes(entry.path()) : Bytes{'/'};
  }
  return files;
}
