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

// What a command line asks for.
enum class Command {
  kNone,     // no argument: "Too few arguments", or in a window of its own the help
  kHelp,     // --help, -h (or /?) as the one argument
  kVersion,  // --version as the one argument
  kExport,   // exactly -export and the ROM
  kRebuild,  // any other: the last argument is the ROM, the others are ignored
};

// The grammar of the command line (the program and its arguments), decided here alone: only as
// the one argument is an option an option, so that `Tamzil --help game.sfc` still rebuilds.
Command ReadCommand(const std::vector<std::string>& args);

// Whether the command line names a ROM to work on, rather than nothing or only an option.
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
  // After the refusal of a dropped ROM as one rebuilt already: the ROM to drop instead.
  std::string rebuiltRomStep{};
  // A drop that rebuilds: a RoomHeaders.txt that seems to be another ROM's is asked about first.
  bool askAboutAnotherRomsText = false;
};

// What the system says of the folder of a dropped ROM (its name with its last separator).
struct RomFolder {
  bool holdsRoomHeaders = false;  // RoomHeaders.txt is there
  bool writable = true;           // new files can be made there
};

// What the system says a dropped name is.
enum class PathKind { kMissing, kFile, kFolder };

// `ownConsole`: the process has a console that no shell shares, which closes as it exits. `args`:
// the program and its arguments, where NamesRom holds with the files by their full paths.
// `askFolder` tells of the folder of the ROM that a drop names, `kindOf` what a dropped name, or
// the original beside a rebuilt ROM, is. Run from a shared console, the plan is the command line
// as it is. On a console of its own the run waits for Enter at the end; with no argument it shows
// the help and the page; a ROM is worked on in its folder. A drop (no option among the
// arguments) holds one ROM and at most the RoomHeaders.txt beside it: it exports when no
// RoomHeaders.txt is there, so that the first drop exports and the next rebuilds, asking first
// about a RoomHeaders.txt that seems to be another ROM's. A drop of RoomHeaders.txt alone, of two
// ROMs, of a RoomHeaders.txt of another folder, of anything that is no ROM (a folder, another
// text file, a copy that an export kept), or from a folder that cannot be written is refused,
// saying what to drop instead. `windowsPaths` as for FileNameStart: with it, names and folders
// are told apart without regard to case, as Windows does.
LaunchPlan PlanLaunch(bool ownConsole, const std::vector<std::string>& args,
                      const std::function<RomFolder(const std::string& folder)>& askFolder,
                      const std::function<PathKind(const std::string& path)>& kindOf,
                      bool windowsPaths = kWindowsPaths);
