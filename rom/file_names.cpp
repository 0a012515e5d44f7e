// Splits paths into directory and file name, and derives the new ROM's file name.
#include "rom/file_names.h"

std::string::size_type FileNameStart(const std::string& path, bool windowsPaths) {
  const std::string::size_type last = path.find_last_of(windowsPaths ? "/\\:" : "/");
  return last == std::string::npos ? 0 : last + 1;
}

std::string MakeNewRomFilename(const std::string& romPath, bool windowsPaths) {
  const std::string::size_type nameStart = FileNameStart(romPath, windowsPaths);
  return romPath.substr(0, nameStart) + "_" + romPath.substr(nameStart);
}
