// Runs the built tool in a directory of its own and reads and writes the files around it.
#pragma once

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/fixtures.h"

struct ToolRun {
  int status = -1;
  std::string output;  // standard output, with carriage returns dropped
};

// Runs the tool with `args` in `directory`. The tool is the Tamzil.exe of the Windows build in
// the directory that TAMZIL_WINDOWS_BUILD names, run by Wine (TAMZIL_WINE, or else wine); or the
// command in TAMZIL_COMMAND; or else the binary that this build made. `preamble`, shell commands
// run in the same shell just before the tool, can change the conditions it meets (limits, a
// missing directory).
ToolRun RunTamzil(const std::filesystem::path& directory, const std::vector<std::string>& args,
                  const std::string& preamble = "");

// Runs the shell command line `command` in `directory` and waits for it.
ToolRun RunCommand(const std::filesystem::path& directory, const std::string& command);

// The command line of the native binary, for tests that start and signal it themselves.
std::string NativeToolPath();

// True when the tool under test is the Windows build (TAMZIL_WINDOWS_BUILD is set).
bool TestingWindowsBuild();

// The shell command that runs the Windows command line `commandLine` under Wine, in a UTF-8 locale
// whatever the caller's.
std::string WineCommand(const std::string& commandLine);

// The shell command that runs `program` of the Windows build under Wine.
std::string WindowsProgramCommand(const std::string& program);

// Starts the shell command line `command` in `directory` without waiting for it; its standard
// output can be read from the stream, and FinishCommand waits for it and gives its exit status
// (128 + the signal for one that a signal ended, as a shell gives it).
std::FILE* StartCommand(const std::filesystem::path& directory, const std::string& command);
int FinishCommand(std::FILE* started);

std::string ShellQuote(const std::string& word);

Bytes ReadBytes(const std::filesystem::path& path);
std::string ReadText(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const Bytes& bytes);
void WriteText(const std::filesystem::path& path, const std::string& text);

// A new empty directory under the system's temporary directory.
std::filesystem::path MakeTemporaryDirectory();

// Every file below `dir` with its bytes (through links), and every other entry, by relative path.
std::map<std::string, Bytes> Snapshot(const std::filesystem::path& dir);

// The names of the entries of `directory`, sorted.
std::vector<std::string> ListDirectory(const std::filesystem::path& directory);
