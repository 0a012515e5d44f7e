// Runs the built tool in a directory of its own and reads and writes the files around it.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/fixtures.h"

struct ToolRun {
  int status = -1;
  std::string output;  // standard output, with carriage returns dropped
};

// Runs the tool with `args` in `directory`. The tool is started by the command in the
// environment variable TAMZIL_COMMAND (for example an emulator and a path), or else by the
// binary that this build made. With `removeDirectoryFirst` the directory is deleted just before
// the tool starts in it, so that nothing can be created there.
ToolRun RunTamzil(const std::filesystem::path& directory, const std::vector<std::string>& args,
                  bool removeDirectoryFirst = false);

Bytes ReadBytes(const std::filesystem::path& path);
std::string ReadText(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const Bytes& bytes);
void WriteText(const std::filesystem::path& path, const std::string& text);

// A new empty directory under the system's temporary directory.
std::filesystem::path MakeTemporaryDirectory();

// The names of the entries of `directory`, sorted.
std::vector<std::string> ListDirectory(const std::filesystem::path& directory);
