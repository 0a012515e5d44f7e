// Entry point: the command line, the checks of the source ROM and the choice of mode.
#include <cstdlib>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "driver/platform_file.h"
#include "driver/resources.h"
#include "driver/stages.h"

#ifdef __MINGW32__
// Asks the C runtime to expand wildcards in the command line, as the shells of POSIX do.
extern "C" {
int _dowildcard = -1;
}
#endif

namespace {

// `args` holds the program name and the arguments, as UTF-8.
void RunTamzil(const std::vector<std::string>& args, std::string& allocationFailure) {
  if (args.size() < 2) {
    FailWith("Too few arguments\nUsage: Tamzil [-export] ROMname");
  }
  const std::string& romPath = args.back();
  const bool exportMode = args.size() == 3 && args[1] == "-export";
  if (!exportMode) allocationFailure += " for the new ROM";

  SourceRom source = ReadSourceRom(romPath);
  if (exportMode) {
    // A stream's length, which decides whether it has a copier header, is known only at its end.
    if (!source.isFile) ReadRestOfSourceRom(source);
    PrintLine("Exporting room headers to RoomHeaders.txt");
    ExportRoomHeaders(source.table.headers);
  } else {
    WriteNewRom(std::move(source));
  }
}

// Runs the tool on the arguments that `makeArguments` gives. Running out of memory anywhere ends
// the run here, with a message and nothing written; no exception leaves.
template <class MakeArguments>
int RunTamzilOnArguments(MakeArguments makeArguments) {
  std::string allocationFailure = "Could not allocate memory";
  try {
    RunTamzil(makeArguments(), allocationFailure);
  } catch (const std::bad_alloc&) {
    FailWith(allocationFailure);
  } catch (const std::length_error&) {
    FailWith(allocationFailure);  // a buffer asked for more than memory can ever hold
  }
  return EXIT_SUCCESS;
}

}  // namespace

// Both entry points register the exit handler first of all, so that every way out releases
// what was opened.
#ifdef _WIN32
// The wide entry point gets the arguments, wildcards expanded, with any file name intact.
int wmain(int argc, wchar_t** argv) {
  std::atexit(FreeResources);
  return RunTamzilOnArguments([&] {
    std::vector<std::string> args;
    for (int i = 0; i < argc; ++i) args.push_back(NarrowArgument(argv[i]));
    return args;
  });
}
#else
int main(int argc, char** argv) {
  std::atexit(FreeResources);
  return RunTamzilOnArguments([&] { return std::vector<std::string>(argv, argv + argc); });
}
#endif
