// Derives the new ROM's file name from the source's path.
#include "driver/new_rom_filename.h"

std::string MakeNewRomFilename(const std::string& romPath, bool windowsPaths) {
  const char* separators = windowsPaths ? "/\\:" : "/";
  const std::string::size_type last = romPath.find_last_of(separators);
  const std::string::size_type nameStart = last == std::string::npos ? 0 : last + 1;
  return romPath.substr(0, nameStart) + "_" + romPath.substr(nameStart);
}
