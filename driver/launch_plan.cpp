// The plan of a run started with a console of its own, or typed at a shell.
#include "driver/launch_plan.h"

#include "paths/file_name_start.h"

bool IsHelpOption(const std::string& arg) {
  if (kWindowsPaths && arg == "/?") return true;
  return arg == "--help" || arg == "-h";
}

bool NamesRom(const std::vector<std::string>& args) {
  if (args.size() < 2) return false;
  return !(args.size() == 2 && (IsHelpOption(args[1]) || args[1] == "--version"));
}

std::string FolderOf(const std::string& rom, bool windowsPaths) {
  return rom.substr(0, FileNameStart(rom, windowsPaths));
}

LaunchPlan PlanLaunch(bool ownConsole, const std::vector<std::string>& args,
                      bool roomHeadersBesideRom, bool windowsPaths) {
  LaunchPlan plan;
  plan.args = args;
  if (!ownConsole) return plan;
  plan.waitForEnter = true;
  plan.showPage = args.size() < 2;
  if (!NamesRom(args)) return plan;
  plan.nameWrittenFiles = true;
  const std::string& rom = args.back();
  plan.romFolder = FolderOf(rom, windowsPaths);
  if (args.size() == 2 && !roomHeadersBesideRom) plan.args = {args[0], "-export", rom};
  return plan;
}
