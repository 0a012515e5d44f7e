// The plan of a run started with a console of its own, or typed at a shell.
#include "driver/launch_plan.h"

#include <algorithm>

#include "driver/platform_console.h"
#include "paths/file_name_start.h"
#include "rom/file_names.h"
#include "text/room_header_text.h"

namespace {

// `text` as it is compared: without regard to ASCII case where the system's names have none.
std::string Folded(std::string text, bool windowsPaths) {
  if (windowsPaths) {
    std::transform(text.begin(), text.end(), text.begin(), [](char c) {
      return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    });
  }
  return text;
}

std::string FileNameOf(const std::string& path, bool windowsPaths) {
  return path.substr(FileNameStart(path, windowsPaths));
}

// "a", "a and b", "a, b and c".
std::string ListOf(const std::vector<std::string>& names) {
  std::string list;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) list += i + 1 == names.size() ? " and " : ", ";
    list += names[i];
  }
  return list;
}

// What a drop of `files` (each by its full path) does, into `plan`, whose args hold the program.
void PlanDrop(const std::vector<std::string>& files,
              const std::function<RomFolder(const std::string&)>& askFolder, bool windowsPaths,
              LaunchPlan& plan) {
  const std::string textName = Folded(kRoomHeaderTextFilename, windowsPaths);
  std::vector<std::string> roms;
  std::vector<std::string> texts;
  for (const std::string& file : files) {
    const bool text = Folded(FileNameOf(file, windowsPaths), windowsPaths) == textName;
    (text ? texts : roms).push_back(file);
  }
  if (roms.empty()) {
    plan.refusal = std::string("Drop the ROM on Tamzil.exe, not ") + kRoomHeaderTextFilename +
                   ": a dropped ROM is rebuilt from the RoomHeaders.txt beside it";
    return;
  }
  if (roms.size() > 1) {
    std::vector<std::string> names;
    for (const std::string& rom : roms) names.push_back(FileNameOf(rom, windowsPaths));
    plan.refusal = "Drop one ROM at a time: " + ListOf(names) + " would share one RoomHeaders.txt";
    return;
  }
  const std::string& rom = roms.front();
  const std::string folder = FolderOf(rom, windowsPaths);
  plan.romFolder = folder;
  for (const std::string& text : texts) {
    if (Folded(FolderOf(text, windowsPaths), windowsPaths) != Folded(folder, windowsPaths)) {
      plan.refusal = "A dropped ROM is rebuilt from the RoomHeaders.txt beside it, in " + folder +
                     ", not from " + text;
      return;
    }
  }
  const RomFolder facts = askFolder(folder);
  if (!facts.writable) {
    plan.refusal = "The folder " + folder +
                   " cannot be written, and a drop writes RoomHeaders.txt and the new ROM beside "
                   "the ROM: copy the ROM to a folder of your own and drop it from there";
    return;
  }
  plan.args = {plan.args.front(), rom};
  if (!facts.holdsRoomHeaders && texts.empty()) {
    plan.args = {plan.args.front(), "-export", rom};
    plan.nextStep = "Edit RoomHeaders.txt, then drop " + FileNameOf(rom, windowsPaths) +
                    " on Tamzil.exe again to build " +
                    FileNameOf(MakeNewRomFilename(rom, windowsPaths), windowsPaths);
  }
}

}  // namespace

bool IsHelpOption(const std::string& arg) {
  if (kSlashQuestionAsksForHelp && arg == "/?") return true;
  return arg == "--help" || arg == "-h";
}

bool NamesRom(const std::vector<std::string>& args) {
  if (args.size() < 2) return false;
  return !(args.size() == 2 && (IsHelpOption(args[1]) || args[1] == "--version"));
}

LaunchPlan PlanLaunch(bool ownConsole, const std::vector<std::string>& args,
                      const std::function<RomFolder(const std::string& folder)>& askFolder,
                      bool windowsPaths) {
  LaunchPlan plan;
  plan.args = args;
  if (!ownConsole) return plan;
  plan.waitForEnter = true;
  plan.showPage = args.size() < 2;
  if (!NamesRom(args)) return plan;
  plan.nameWrittenFiles = true;
  // Explorer passes each dropped file by its full path; an option comes from a shortcut.
  if (std::none_of(args.begin() + 1, args.end(),
                   [](const std::string& arg) { return arg.rfind('-', 0) == 0; })) {
    PlanDrop(std::vector<std::string>(args.begin() + 1, args.end()), askFolder, windowsPaths, plan);
    return plan;
  }
  // A shortcut with options of its own keeps its command line, in the ROM's folder.
  plan.romFolder = FolderOf(args.back(), windowsPaths);
  return plan;
}
