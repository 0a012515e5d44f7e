// How a run that Windows started with a console of its own (a double-click, a shortcut, files
// dropped on Tamzil.exe) differs from one typed at a shell: the plan of the run, decided apart
// from any I/O.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "driver/platform_file.h"

// `--help` and `-h`, and where `/?` asks for help (on Windows) that too.
bool IsHelpOption(const std::string& arg);

// Whether the command line (the program and its arguments) names a ROM to work on, rather than
// nothing or only --help or --version.
bool NamesRom(const std::vector<std::string>& args);

struct LaunchPlan {
  std::vector<std::string> args;  // the command line that the run carries out
  std::string romFolder;          // the folder that the run works in; empty: where it started
  bool showPage = false;          // the help, with the browser page, instead of "Too few arguments"
  bool nameWrittenFiles = false;  // each file written, by its full path, on a line of its own
  bool waitForEnter = false;      // "Press Enter to close this window." at the end, and a wait
  // A drop that cannot be carried out: what the run says, with status 1 and nothing written.
  std::string refusal;
  // After an export of a drop: the line that says what to do next.
  std::string nextStep;
};

// What the system says of the folder of a dropped ROM (its name with its last separator).
struct RomFolder {
  bool holdsRoomHeaders = false;  // RoomHeaders.txt is there
  bool writable = true;           // new files can be made there
};

// `ownConsole`: the process has a console that no shell shares, which closes as it exits. `args`:
// the program and its arguments, where NamesRom holds with the files by their full paths.
// `askFolder` tells of the folder of the ROM that a drop names. Run from a shared console, the
// plan is the command line as it is. On a console of its own the run waits for Enter at the end;
// with no argument it shows the help and the page; a ROM is worked on in its folder. A drop (no
// option among the arguments) holds one ROM and at most the RoomHeaders.txt beside it: it
// exports when no RoomHeaders.txt is there, so that the first drop exports and the next
// rebuilds; a drop of RoomHeaders.txt alone, of two ROMs, of a RoomHeaders.txt of another
// folder, or from a folder that cannot be written is refused, saying what to drop instead.
// `windowsPaths` as for FileNameStart: with it, names and folders are told apart without regard
// to case, as Windows does.
LaunchPlan PlanLaunch(bool ownConsole, const std::vector<std::string>& args,
                      const std::function<RomFolder(const std::string& folder)>& askFolder,
                      bool windowsPaths = kWindowsPaths);
