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

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// What a dropped file that is no ROM is, for the refusal that names it, or "" for a ROM (any
// other name: ROMs come with many extensions). `folded` is its file name as Folded gives it, and
// `textName` RoomHeaders.txt's.
std::string WhatIsNoRom(const std::string& file, const std::string& folded,
                        const std::string& textName,
                        const std::function<PathKind(const std::string&)>& kindOf) {
  if (kindOf(file) == PathKind::kFolder) return "a folder";
  if (EndsWith(folded, ".txt")) return "a text file";
  if (EndsWith(folded, ".bak")) {
    return folded == textName + ".bak" ? "the copy of RoomHeaders.txt that an export kept"
                                       : "a backup file";
  }
  return "";
}

// For a text file named like RoomHeaders.txt but not it (a second download's
// "RoomHeaders (1).txt", a copy's "RoomHeaders - Copy.txt"): that only RoomHeaders.txt is read.
std::string OnlyRoomHeadersIsRead(const std::string& name, const std::string& folded,
                                  const std::string& textName) {
  const std::string stem = textName.substr(0, textName.rfind('.'));
  if (folded.rfind(stem, 0) != 0 || !EndsWith(folded, ".txt")) return "";
  return std::string("; the exits are read only from a file named ") + kRoomHeaderTextFilename +
         " beside the ROM: rename " + name + " to " + kRoomHeaderTextFilename + " to use it";
}

// What a drop of `files` (each by its full path) does, into `plan`, whose args hold the program.
void PlanDrop(const std::vector<std::string>& files,
              const std::function<RomFolder(const std::string&)>& askFolder,
              const std::function<PathKind(const std::string&)>& kindOf, bool windowsPaths,
              LaunchPlan& plan) {
  const std::string textName = Folded(kRoomHeaderTextFilename, windowsPaths);
  std::vector<std::string> roms;
  std::vector<std::string> texts;
  std::string noRom;  // the refusal of the first dropped file that is no ROM
  for (const std::string& file : files) {
    const std::string name = FileNameOf(file, windowsPaths);
    const std::string folded = Folded(name, windowsPaths);
    const std::string what = folded == textName ? "" : WhatIsNoRom(file, folded, textName, kindOf);
    if (folded == textName) {
      texts.push_back(file);
    } else if (what.empty()) {
      roms.push_back(file);
    } else if (noRom.empty()) {
      noRom = name + ", which is " + what + OnlyRoomHeadersIsRead(name, folded, textName);
    }
  }
  if (roms.empty()) {
    plan.refusal = noRom.empty()
                       ? std::string("Drop the ROM on Tamzil.exe, not ") + kRoomHeaderTextFilename +
                             ": a dropped ROM is rebuilt from the RoomHeaders.txt beside it"
                       : "Drop the ROM on Tamzil.exe, not " + noRom;
    return;
  }
  if (!noRom.empty()) {
    plan.refusal = "Drop the ROM alone, or with the RoomHeaders.txt beside it, not " + noRom;
    return;
  }
  if (roms.size() > 1) {
    std::vector<std::string> names;
    bool oneFolder = true;
    for (const std::string& rom : roms) {
      names.push_back(FileNameOf(rom, windowsPaths));
      oneFolder = oneFolder && Folded(FolderOf(rom, windowsPaths), windowsPaths) ==
                                   Folded(FolderOf(roms.front(), windowsPaths), windowsPaths);
    }
    plan.refusal = "Drop one ROM at a time: " + ListOf(names) +
                   (oneFolder ? " would share one RoomHeaders.txt"
                              : " are each rebuilt from the RoomHeaders.txt beside them");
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
                   "the ROM: copy the ROM" +
                   (facts.holdsRoomHeaders ? " and its RoomHeaders.txt" : "") +
                   " to a folder of your own and drop the ROM from there";
    return;
  }
  // A rebuilt ROM dropped beside the ROM that it was built from: the refusal names that one.
  const std::string name = FileNameOf(rom, windowsPaths);
  if (name.size() > 1 && name[0] == '_' && kindOf(folder + name.substr(1)) == PathKind::kFile) {
    plan.rebuiltRomStep =
        "Drop " + name.substr(1) + " on Tamzil.exe instead: " + name + " was built from it";
  }
  plan.args = {plan.args.front(), rom};
  if (!facts.holdsRoomHeaders && texts.empty()) {
    plan.args = {plan.args.front(), "-export", rom};
    plan.nextStep = "Edit RoomHeaders.txt, then drop " + name + " on Tamzil.exe again to build " +
                    FileNameOf(MakeNewRomFilename(rom, windowsPaths), windowsPaths);
  } else {
    plan.askAboutAnotherRomsText = true;
  }
}

}  // namespace

bool IsHelpOption(const std::string& arg) {
  if (kSlashQuestionAsksForHelp && arg == "/?") return true;
  return arg == "--help" || arg == "-h";
}

Command ReadCommand(const std::vector<std::string>& args) {
  if (args.size() < 2) return Command::kNone;
  if (args.size() == 2 && IsHelpOption(args[1])) return Command::kHelp;
  if (args.size() == 2 && args[1] == "--version") return Command::kVersion;
  if (args.size() == 3 && args[1] == "-export") return Command::kExport;
  return Command::kRebuild;
}

bool NamesRom(const std::vector<std::string>& args) {
  const Command command = ReadCommand(args);
  return command == Command::kExport || command == Command::kRebuild;
}

LaunchPlan PlanLaunch(bool ownConsole, const std::vector<std::string>& args,
                      const std::function<RomFolder(const std::string& folder)>& askFolder,
                      const std::function<PathKind(const std::string& path)>& kindOf,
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
    PlanDrop(std::vector<std::string>(args.begin() + 1, args.end()), askFolder, kindOf,
             windowsPaths, plan);
    return plan;
  }
  // A shortcut with options of its own keeps its command line, in the ROM's folder.
  plan.romFolder = FolderOf(args.back(), windowsPaths);
  return plan;
}
