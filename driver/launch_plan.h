// How a run that Windows started with a console of its own (a double-click, a shortcut, a ROM
// dropped on Tamzil.exe) differs from one typed at a shell: the plan of the run, decided apart
// from any I/O.
#pragma once

#include <string>
#include <vector>

#include "driver/platform_file.h"

// `--help` and `-h`, and on Windows `/?` too.
bool IsHelpOption(const std::string& arg);

// Whether the command line (the program and its arguments) names a ROM to work on, rather than
// nothing or only --help or --version.
bool NamesRom(const std::vector<std::string>& args);

// The folder of the ROM `rom`, with its last separator; empty when the name has none.
std::string FolderOf(const std::string& rom, bool windowsPaths = kWindowsPaths);

struct LaunchPlan {
  std::vector<std::string> args;  // the command line that the run carries out
  std::string romFolder;          // the folder that the run works in; empty: where it started
  bool showPage = false;          // the help, with the browser page, instead of "Too few arguments"
  bool nameWrittenFiles = false;  // each file written, by its full path, on a line of its own
  bool waitForEnter = false;      // "Press Enter to close this window." at the end, and a wait
};

// `ownConsole`: the process has a console that no shell shares, which closes as it exits. `args`:
// the program and its arguments, where NamesRom holds with the ROM by its full path.
// `roomHeadersBesideRom`: whether RoomHeaders.txt is in the ROM's folder. Run from a shared
// console, the plan is the command line as it is. On a console of its own the run waits for Enter
// at the end; with no argument it shows the help and the page; a ROM is worked on in its folder,
// and one ROM alone (a drop) is exported when no RoomHeaders.txt is there, so that the first drop
// exports and the next rebuilds. `windowsPaths` as for FileNameStart.
LaunchPlan PlanLaunch(bool ownConsole, const std::vector<std::string>& args,
                      bool roomHeadersBesideRom, bool windowsPaths = kWindowsPaths);
