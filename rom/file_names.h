// Names of files: where a path's file name starts, and the new ROM's and its patch's names beside
// their source.
#pragma once

#include <string>

#ifdef _WIN32
constexpr bool kWindowsPaths = true;
#else
constexpr bool kWindowsPaths = false;
#endif

// The index of the first character of the file name in `path`: 0 when it has no directory. With
// `windowsPaths`, "\" separates directories too and a drive prefix such as "C:" counts as one.
std::string::size_type FileNameStart(const std::string& path, bool windowsPaths = kWindowsPaths);

// "roms/a.sfc" gives "roms/_a.sfc", "a.sfc" gives "_a.sfc".
std::string MakeNewRomFilename(const std::string& romPath, bool windowsPaths = kWindowsPaths);

// The BPS patch's name: the new ROM's with ".bps" in place of its extension, if it has one, so
// "roms/a.sfc" gives "roms/_a.bps" and "a" gives "_a.bps".
std::string MakePatchFilename(const std::string& romPath, bool windowsPaths = kWindowsPaths);
