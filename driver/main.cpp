// Entry point: the command line, the checks of the source ROM and the choice of mode.
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "driver/launch_plan.h"
#include "driver/platform_console.h"
#include "driver/platform_file.h"
#include "driver/platform_signals.h"
#include "driver/resources.h"
#include "driver/stages.h"
#include "text/room_header_text.h"

#ifdef __MINGW32__
// Asks the C runtime to expand wildcards in the command line, as the shells of POSIX do.
extern "C" {
int _dowildcard = -1;
}
#endif

namespace {

constexpr char kUsage[] = "Usage: Tamzil [-export] ROMname";

// What a user who asks for help needs first, after the usage: the two commands, the text file,
// the one pitfall of the command line, and where the rest is. Each line fits an 80-column console.
const char kHelp[] =
    "Exports the exits of the game's 320 dungeon rooms to a text file, and rebuilds\n"
    "the ROM with the exits that you edited there.\n"
    "\n"
    "  Tamzil -export game.sfc  checks the ROM and writes RoomHeaders.txt in the\n"
    "                           current directory, one line for each room\n"
    "  Tamzil game.sfc          reads RoomHeaders.txt in the current directory and\n"
    "                           writes the new ROM _game.sfc beside game.sfc\n"
#ifdef _WIN32
    "  Tamzil --help            shows this help (also -h and /?)\n"
#else
    "  Tamzil --help            shows this help (also -h)\n"
#endif
    "  Tamzil --version         shows the version\n"
    "\n"
    "A room's line is ROOM:VALUE-PLANE with five exits: values 0-255, planes 0-3.\n"
    "A wrong ROM or line is refused, saying what is wrong and where, and nothing is\n"
    "written. Give a ROM named like an option with its directory: ./--help\n"
#ifdef _WIN32
    "The user's guide is README.txt, beside Tamzil.exe.\n"
    "Tamzil.html, beside Tamzil.exe, does the whole job in a web browser.";
#else
    "The user's guide is share/doc/Tamzil/README.md in the Linux archive, and under\n"
    "the prefix of an install (~/.local/share/doc/Tamzil/README.md, say); its gist\n"
    "is in man Tamzil. Tamzil.html, which does the whole job in a web browser, is\n"
    "share/Tamzil/Tamzil.html there.";
#endif

// After the help, for a window that Windows opened for Tamzil.exe alone: what a double-click and
// a drop can do there.
const char kOwnConsoleHelp[] =
    "\n\n"
    "Drop a ROM on Tamzil.exe: the first drop writes RoomHeaders.txt beside the ROM,\n"
    "the next one rebuilds the ROM from your edits there.";

// The line that says what to do after a drop's export, once the export has succeeded.
std::string g_strNextStep;

// The plan's args hold the program name and the arguments, as UTF-8.
void RunTamzil(const LaunchPlan& plan) {
  const std::vector<std::string>& args = plan.args;
  switch (ReadCommand(args)) {
    case Command::kNone:
      if (plan.showPage) {
        PrintLine(std::string(kUsage) + "\n" + kHelp + kOwnConsoleHelp);
        return;
      }
      FailWith(std::string("Too few arguments\n") + kUsage);
    case Command::kHelp:
      PrintLine(std::string(kUsage) + "\n" + kHelp);
      return;
    case Command::kVersion:
      PrintLine("Tamzil " TAMZIL_VERSION);  // CMake's project() gives it
      return;
    case Command::kExport:
    case Command::kRebuild:
      break;
  }
  if (!plan.refusal.empty()) FailWith(plan.refusal);
  SourceRom source = ReadSourceRom(args.back());
  if (ReadCommand(args) == Command::kExport) {
    // A stream's length, which decides whether it has a copier header, is known only at its end.
    if (!source.isFile) ReadRestOfSourceRom(source);
    PrintLine("Exporting room headers to RoomHeaders.txt");
    ExportRoomHeaders(source.table.headers);
    g_strNextStep = plan.nextStep;
  } else {
    WriteNewRom(std::move(source));
  }
}

// Runs the tool on the plan that `makePlan` gives. Running out of memory where no stage has
// chosen its own message ends the run here, with a message and nothing written; no exception
// leaves.
template <class MakePlan>
int RunTamzilOnArguments(MakePlan makePlan) {
  const char kAllocationFailure[] = "Could not allocate memory";
  try {
    RunTamzil(makePlan());
  } catch (const std::bad_alloc&) {
    FailWith(kAllocationFailure);
  } catch (const std::length_error&) {
    FailWith(kAllocationFailure);  // a buffer asked for more than memory can ever hold
  }
  return EXIT_SUCCESS;
}

#ifdef _WIN32
// What a run on a console of its own does at its end, as its plan says.
bool g_bNameWrittenFiles = false;
bool g_bWaitForEnter = false;

// Names the files written and keeps the window open until the user has read it. Runs as the
// process exits, whatever the outcome, after FreeResources has removed any temporary.
void FinishOnOwnConsole() {
  if (g_bNameWrittenFiles) {
    for (const std::string& name : WrittenFiles()) PrintLine(FullPathName(name));
  }
  if (!g_strNextStep.empty()) PrintLine(g_strNextStep);
  if (!g_bWaitForEnter) return;
  PrintLine("Press Enter to close this window.");
  WaitForEnter();
}

// Asks the system how the process was started, and moves to the ROM's folder where the plan
// says so.
LaunchPlan PlanThisLaunch(std::vector<std::string> args) {
  const bool ownConsole = HasConsoleOfItsOwn();
  if (ownConsole && NamesRom(args)) {
    for (std::size_t i = 1; i < args.size(); ++i) {
      if (args[i].rfind('-', 0) != 0) args[i] = FullPathName(args[i]);
    }
  }
  LaunchPlan plan = PlanLaunch(
      ownConsole, args,
      [](const std::string& folder) {
        return RomFolder{PathExists(folder + kRoomHeaderTextFilename), FolderTakesNewFiles(folder)};
      },
      [](const std::string& path) {
        return !PathExists(path) ? PathKind::kMissing
               : IsFolder(path)  ? PathKind::kFolder
                                 : PathKind::kFile;
      });
  g_bNameWrittenFiles = plan.nameWrittenFiles;
  g_bWaitForEnter = plan.waitForEnter;
  OwnWindow window;
  window.textFolder = plan.romFolder;
  window.rebuiltRomStep = plan.rebuiltRomStep;
  if (plan.askAboutAnotherRomsText) {
    window.confirm = [](const std::string& question) {
      PrintLine(question);
      const std::string answer = ReadConsoleLine();
      return answer == "y" || answer == "Y" || answer == "yes" || answer == "Yes";
    };
  }
  RunInOwnWindow(std::move(window));
  // A folder that cannot be entered holds no ROM either, which the run then says.
  if (!plan.romFolder.empty() && plan.refusal.empty()) ChangeDirectory(plan.romFolder);
  return plan;
}
#endif

}  // namespace

// Both entry points register the exit handler first of all, so that every way out releases
// what was opened.
#ifdef _WIN32
// The wide entry point gets the arguments, wildcards expanded, with any file name intact.
int wmain(int argc, wchar_t** argv) {
  std::atexit(FinishOnOwnConsole);  // registered first, so that it runs last
  std::atexit(FreeResources);
  PrepareForInterrupts();
  return RunTamzilOnArguments([&] {
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) args.push_back(NarrowArgument(argv[i]));
    // The C runtime has treated the ? of /? as a wildcard, which can match a file in the root.
    if (CommandLineIsHelpQuestion()) args = {args[0], "/?"};
    return PlanThisLaunch(args);
  });
}
#else
int main(int argc, char** argv) {
  std::atexit(FreeResources);
  PrepareForInterrupts();
  return RunTamzilOnArguments([&] {
    return PlanLaunch(
        false, std::vector<std::string>(argv, argv + argc),
        [](const std::string&) { return RomFolder(); },
        [](const std::string&) { return PathKind::kMissing; });
  });
}
#endif
