// Derives the new ROM's and the patch's names from the source's path.
#include "rom/file_names.h"

#include "paths/file_name_start.h"

std::string MakeNewRomFilename(const std::string& romPath, bool windowsPaths) {
  const std::string::size_type nameStart = FileNameStart(romPath, windowsPaths);
  return romPath.substr(0, nameStart) + "_" + romPath.substr(nameStart);
}

std::string MakePatchFilename(const std::string& romPath, bool windowsPaths) {
  std::string name = MakeNewRomFilename(romPath, windowsPaths);
  // The new file name starts with "_", so a dot found in it is never the start of a hidden name.
  const std::string::size_type nameStart = FileNameStart(name, windowsPaths);
  const std::string::size_type dot = name.find_last_of('.');
  if (dot != std::string::npos && dot > nameStart) name.erase(dot);
  return name + ".bps";
}
