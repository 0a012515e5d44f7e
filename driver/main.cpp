// Entry point: the command line, the checks of the source ROM and the choice of mode.
#include <cstdint>
#include <cstdlib>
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
int RunTamzil(const std::vector<std::string>& args) {
  if (args.size() < 2) {
    FailWith("Too few arguments\nUsage: Tamzil [-export] ROMname");
  }
  const std::string& romPath = args.back();
  const bool exportMode = args.size() == 3 && args[1] == "-export";

  // The export needs only the table and the headers; the rebuild copies the whole file and
  // extends it to the header block in the same buffer.
  std::size_t fileSize = 0;
  RomImage image = exportMode ? ReadSourceRom(romPath, kRoomHeaderTableReadLimit, 0, fileSize)
                              : ReadSourceRom(romPath, SIZE_MAX, kNewRomCapacity, fileSize);
  RoomHeaderTableResult read = ReadRoomHeaderTable(image.data(), image.size(), fileSize);
  if (!read.ok) FailWith(read.failure);

  if (exportMode) {
    PrintLine("Exporting room headers to RoomHeaders.txt");
    ExportRoomHeaders(read.table.headers);
  } else {
    WriteNewRom(read.table, std::move(image), romPath);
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
  std::vector<std::string> args;
  for (int i = 0; i < argc; ++i) args.push_back(NarrowArgument(argv[i]));
  return RunTamzil(args);
}
#else
int main(int argc, char** argv) {
  std::atexit(FreeResources);
  return RunTamzil(std::vector<std::string>(argv, argv + argc));
}
#endif
