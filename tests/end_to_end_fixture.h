// The end-to-end fixture: a fresh directory per test, and the source ROMs checked unchanged.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/fixtures.h"
#include "tests/tool_runner.h"

namespace fs = std::filesystem;

inline const char kExporting[] = "Exporting room headers to RoomHeaders.txt\n";
inline const char kKeptEarlier[] =
    "The earlier RoomHeaders.txt, which differed, is kept as RoomHeaders.txt.bak\n";
inline const char kWrongRomLine[] = "This seems to be the wrong ROM, can not proceed\n";

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override { dir_ = MakeTemporaryDirectory(); }

  // Every source ROM must be exactly as it was, whatever the run did.
  void TearDown() override {
    for (const auto& [name, bytes] : sources_) {
      EXPECT_TRUE(ReadBytes(dir_ / name) == bytes) << name << " was changed";
    }
    fs::remove_all(dir_);
  }

  void WriteSource(const std::string& name, const Bytes& bytes) {
    fs::create_directories((dir_ / name).parent_path());
    WriteBytes(dir_ / name, bytes);
    sources_[name] = bytes;
  }

  ToolRun Run(const std::vector<std::string>& args) { return RunTamzil(dir_, args); }

  // Exports `rom` and checks that the export succeeded: an earlier RoomHeaders.txt whose bytes
  // differ from the new one's is kept as RoomHeaders.txt.bak, and a line says so.
  void Export(const std::string& rom = "game.sfc") {
    const fs::path text = dir_ / "RoomHeaders.txt";
    const bool earlier = fs::is_regular_file(text);
    const Bytes before = earlier ? ReadBytes(text) : Bytes();
    const ToolRun run = Run({"-export", rom});
    const bool kept = earlier && ReadBytes(text) != before;
    ASSERT_EQ(run.output, std::string(kExporting) + (kept ? kKeptEarlier : ""));
    ASSERT_EQ(run.status, 0);
    if (kept) {
      ASSERT_TRUE(ReadBytes(dir_ / "RoomHeaders.txt.bak") == before);
    }
  }

  std::vector<std::string> Listing() { return ListDirectory(dir_); }

  fs::path dir_;
  std::map<std::string, Bytes> sources_;
};

using Names = std::vector<std::string>;

// A case of a table of runs: what `prepare` sets up in the test's directory, the command line,
// and what the run must print.
struct PreparedRun {
  const char* name;
  void (*prepare)(const fs::path& dir);
  std::vector<std::string> args;
  std::string output;
};

inline void PrintTo(const PreparedRun& param, std::ostream* out) { *out << param.name; }
