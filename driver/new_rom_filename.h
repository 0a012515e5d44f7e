// The name of the new ROM: the source's file name with "_" in front, in the source's directory.
#pragma once

#include <string>

#ifdef _WIN32
constexpr bool kWindowsPaths = true;
#else
constexpr bool kWindowsPaths = false;
#endif

// "roms/a.sfc" gives "roms/_a.sfc", "a.sfc" gives "_a.sfc". With `windowsPaths`, "\" separates
// directories too and a drive prefix such as "C:" stays in front.
std::string MakeNewRomFilename(const std::string& romPath, bool windowsPaths = kWindowsPaths);
