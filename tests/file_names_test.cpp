// The new ROM's name lies beside the source, with "_" in front of the file name, and so does its
// patch's.
#include "rom/file_names.h"

#include <gtest/gtest.h>

namespace {

// A path, whether it is read as Windows reads paths, and the name expected of it.
struct NameCase {
  const char* path;
  bool windows;
  const char* expected;
};

TEST(MakeNewRomFilename, PutsTheUnderscoreInFrontOfTheFileName) {
  const NameCase cases[] = {
      {"game.sfc", false, "_game.sfc"},
      {"roms/a.sfc", false, "roms/_a.sfc"},
      {"/home/me/roms/a.sfc", false, "/home/me/roms/_a.sfc"},
      {"./a.sfc", false, "./_a.sfc"},
      {"roms\\a.sfc", false, "_roms\\a.sfc"},  // a backslash is part of a POSIX file name
      {"C:a.sfc", false, "_C:a.sfc"},
      {"game.sfc", true, "_game.sfc"},
      {"roms\\a.sfc", true, "roms\\_a.sfc"},
      {"roms/a.sfc", true, "roms/_a.sfc"},
      {"C:a.sfc", true, "C:_a.sfc"},
      {"C:\\roms\\a.sfc", true, "C:\\roms\\_a.sfc"},
      {"\\\\server\\share\\a.sfc", true, "\\\\server\\share\\_a.sfc"},
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(MakeNewRomFilename(c.path, c.windows), c.expected) << c.path;
  }
}

TEST(MakePatchFilename, PutsBpsInPlaceOfTheExtension) {
  const NameCase cases[] = {
      {"game.sfc", false, "_game.bps"},
      {"game", false, "_game.bps"},
      {"my.game.smc", false, "_my.game.bps"},
      {".sfc", false, "_.bps"},
      {"roms.v2/game", false, "roms.v2/_game.bps"},  // a dot of the directory is no extension
      {"roms.v2\\game", true, "roms.v2\\_game.bps"},
      {"C:\\roms\\a.SFC", true, "C:\\roms\\_a.bps"},
  };
  for (const NameCase& c : cases) {
    EXPECT_EQ(MakePatchFilename(c.path, c.windows), c.expected) << c.path;
  }
}

}  // namespace
