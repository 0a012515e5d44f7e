// Names of files: the new ROM's and its patch's names beside their source.
#pragma once

#include <string>

// With `windowsPaths` a path is read as Windows reads it: "\" separates directories too and a
// drive prefix such as "C:" counts as one. The caller says which, as the page reads every name as
// a bare file name and the command line as its system does.

// "roms/a.sfc" gives "roms/_a.sfc", "a.sfc" gives "_a.sfc".
std::string MakeNewRomFilename(const std::string& romPath, bool windowsPaths);

// The BPS patch's name: the new ROM's with ".bps" in place of its extension, if it has one, so
// "roms/a.sfc" gives "roms/_a.bps" and "a" gives "_a.bps".
std::string MakePatchFilename(const std::string& romPath, bool windowsPaths);
