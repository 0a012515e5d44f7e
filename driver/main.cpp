// Entry point: the command line, the checks of the source ROM and the choice of mode.
#include <cstdlib>
#include <cstring>
#include <iostream>

#include "driver/resources.h"
#include "driver/stages.h"

int main(int argc, char** argv) {
  // First of all, so that every way out releases what was opened.
  std::atexit(FreeResources);
  if (argc < 2) {
    FailWith("Too few arguments\nUsage: Tamzil [-export] ROMname");
  }
  const std::string romPath = argv[argc - 1];
  const bool exportMode = argc == 3 && std::strcmp(argv[1], "-export") == 0;

  std::vector<std::uint8_t> image = ReadSourceRom(romPath);
  RoomHeaderTableResult read = ReadRoomHeaderTable(image.data(), image.size());
  if (!read.ok) FailWith(read.failure);

  if (exportMode) {
    std::cout << "Exporting room headers to RoomHeaders.txt\n";
    ExportRoomHeaders(read.table.headers);
  } else {
    WriteNewRom(read.table, std::move(image), romPath);
  }
  return EXIT_SUCCESS;
}
