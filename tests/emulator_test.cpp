// The new ROM run in Mednafen's two SNES cores and in bsnes-mercury's accuracy core: the probe
// ROM's program reads every room's header as the game's loader does and copies it to battery RAM,
// which Mednafen saves when it is stopped and the tests' libretro front end writes out after a
// fixed number of frames. The RAM must hold the edited headers for the new ROM, and for the
// source the headers that the table reader read.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <tuple>
#include <utility>

#include "tests/end_to_end_fixture.h"
#include "tools/sample_rom.h"

namespace {

constexpr std::size_t kEndMarkAt = 320 * 14;  // the probe's end mark, behind every room's bytes
// The frames that the libretro core runs: a second of the console's time, where the probe is done
// after 5. Each costs the machine about 15 ms, and the count, unlike Mednafen's seconds, does not
// depend on how busy the machine is.
constexpr const char* kLibretroFrames = "60";

// An emulator's core under test.
struct Core {
  const char* name;            // in the test's name
  const char* mednafenModule;  // Mednafen's -force_module, or nullptr for the libretro core
  const char* description;     // in a failure's message
};

void PrintTo(const Core& core, std::ostream* out) { *out << core.name; }

const Core kCores[] = {
    {"snes", "snes", "Mednafen's snes core"},
    {"snes_faust", "snes_faust", "Mednafen's snes_faust core"},
    {"bsnes", nullptr, "bsnes-mercury's accuracy core"},
};

// bsnes-mercury's accuracy core: the one that TAMZIL_BSNES_CORE names (which must be there), else
// Debian's, in the libretro folder of /usr/lib or of one of its multiarch folders; "" when there
// is none.
std::string FindBsnesCore() {
  if (const char* named = std::getenv("TAMZIL_BSNES_CORE")) return named;
  const fs::path core = fs::path("libretro") / "bsnes_mercury_accuracy_libretro.so";
  if (fs::is_regular_file("/usr/lib" / core)) return ("/usr/lib" / core).string();
  std::error_code error;
  for (const auto& entry : fs::directory_iterator("/usr/lib", error)) {
    if (fs::is_regular_file(entry.path() / core)) return (entry.path() / core).string();
  }
  return "";
}

// The emulator: the one that TAMZIL_MEDNAFEN names (which must be there), else the first
// `mednafen` of PATH and /usr/games, where Debian puts it; "" when there is none.
std::string FindMednafen() {
  if (const char* named = std::getenv("TAMZIL_MEDNAFEN")) return named;
  std::string directories = std::getenv("PATH") ? std::getenv("PATH") : "";
  directories += ":/usr/games";
  std::istringstream in(directories);
  for (std::string directory; std::getline(in, directory, ':');) {
    const fs::path candidate = fs::path(directory.empty() ? "." : directory) / "mednafen";
    if (fs::is_regular_file(candidate)) return candidate.string();
  }
  return "";
}

struct EmulatorRun {
  bool finished = false;  // the battery RAM was saved and holds the end mark
  Bytes ram;
  std::string output;  // what the emulator printed, for a run that did not finish
};

// The run of the shell command line `command`, which gave `run` and left `ram`, the battery RAM
// ("" when none was saved).
EmulatorRun FinishRun(const std::string& command, const ToolRun& run, Bytes ram) {
  EmulatorRun result;
  result.ram = std::move(ram);
  result.output = command + "\nexit status " + std::to_string(run.status) + ", output:\n" +
                  run.output +
                  (result.ram.empty()
                       ? "No battery RAM was saved.\n"
                       : std::to_string(result.ram.size()) + " bytes of battery RAM were saved.\n");
  result.finished = result.ram.size() >= kEndMarkAt + sizeof kProbeEndMark &&
                    std::equal(std::begin(kProbeEndMark), std::end(kProbeEndMark),
                               result.ram.begin() + kEndMarkAt);
  return result;
}

// Runs `rom` in Mednafen's core `module` for `seconds`, headless, with a home of its own under
// `dir`, then stops it with SIGTERM (and SIGKILL 10 s later, should it not end), which makes it
// save the battery RAM; gives the RAM it saved.
EmulatorRun RunInMednafen(const fs::path& dir, const std::string& mednafen,
                          const std::string& module, const std::string& rom, const char* seconds) {
  const fs::path home = dir / ("emulator-" + module + "-" + rom + "-" + seconds);
  fs::create_directories(home / "run");
  fs::permissions(home / "run", fs::perms::owner_all, fs::perm_options::replace);
  const std::string command =
      "HOME=" + ShellQuote(home.string()) +
      " XDG_RUNTIME_DIR=" + ShellQuote((home / "run").string()) +
      " SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout -k 10 -s TERM " + seconds + " " +
      ShellQuote(mednafen) + " -sound 0 -video.driver sdl -force_module " + module + " " +
      ShellQuote(rom) + " 2>&1";
  const ToolRun run = RunCommand(dir, command);
  Bytes ram;
  const fs::path saves = home / ".mednafen" / "sav";
  if (fs::is_directory(saves)) {
    for (const auto& entry : fs::directory_iterator(saves)) {
      if (entry.path().extension() == ".srm") ram = ReadBytes(entry.path());
    }
  }
  return FinishRun(command, run, std::move(ram));
}

// Runs `rom` in the libretro core `core` through the tests' front end for kLibretroFrames, with a
// scratch folder of its own under `dir` as the core's system and save directory; gives the battery
// RAM after the last frame. The core's `[bsnes]:` lines on standard error are in the output, for a
// run that failed.
EmulatorRun RunInLibretro(const fs::path& dir, const std::string& core, const std::string& rom) {
  const fs::path scratch = dir / ("libretro-" + rom);
  fs::create_directories(scratch);
  const fs::path ram = scratch / "battery.ram";
  const std::string command = "timeout -k 10 -s TERM 60 " + ShellQuote(LIBRETRO_RUN_BINARY) + " " +
                              ShellQuote(core) + " " + ShellQuote(rom) + " " + kLibretroFrames +
                              " " + ShellQuote(ram.string()) + " " + ShellQuote(scratch.string()) +
                              " 2>&1";
  const ToolRun run = RunCommand(dir, command);
  return FinishRun(command, run, fs::is_regular_file(ram) ? ReadBytes(ram) : Bytes());
}

// How many rooms' 14 bytes in `ram` are not `expected`, and the first eight of them with both;
// "" when all are.
std::string DescribeDifferences(const Bytes& ram, const RoomHeaders& expected) {
  std::string shown;
  std::size_t differing = 0;
  for (std::size_t room = 0; room < 320; ++room) {
    if (std::equal(expected[room].begin(), expected[room].end(),
                   ram.begin() + static_cast<std::ptrdiff_t>(14 * room))) {
      continue;
    }
    if (++differing > 8) continue;
    std::string got, want;
    for (std::size_t k = 0; k < 14; ++k) {
      char hex[4];
      std::snprintf(hex, sizeof hex, " %02X", ram[14 * room + k]);
      got += hex;
      std::snprintf(hex, sizeof hex, " %02X", expected[room][k]);
      want += hex;
    }
    shown += "  room " + std::to_string(room) + ":" + got + " read, expected" + want + "\n";
  }
  if (differing == 0) return "";
  return std::to_string(differing) + " of the 320 rooms read otherwise than expected:\n" + shown;
}

RoomHeaders HeadersInRam(const Bytes& ram) {
  RoomHeaders headers{};
  for (std::size_t room = 0; room < 320; ++room) {
    std::copy_n(ram.begin() + static_cast<std::ptrdiff_t>(14 * room), 14, headers[room].begin());
  }
  return headers;
}

struct SourceCase {
  const char* name;
  std::uint64_t seed;
  std::size_t size;
  bool copierHeader;
};

void PrintTo(const SourceCase& source, std::ostream* out) { *out << source.name; }

const SourceCase kSources[] = {
    {"OneMiB", 31, 0x100000, false},
    {"OneAndAHalfMiB", 32, 0x180000, false},
    {"TwoMiB", 33, 0x200000, false},
    {"FourMiB", 34, 0x400000, false},
    // Each core finds the copier header itself, on a file 0x200 bytes longer than whole banks.
    {"OneMiBBehindACopierHeader", 35, 0x100000, true},
};

// An edit of RoomHeaders.txt: a room's five exits, as value and plane.
struct RoomEdit {
  std::size_t room;
  unsigned exits[5][2];
};

// Room 0, a room in the middle, the rooms behind the 256th, the last ones (which share the filler
// with five others), every plane and the largest value.
const RoomEdit kEdits[] = {
    {0, {{1, 1}, {2, 2}, {3, 3}, {4, 0}, {5, 1}}},
    {160, {{255, 3}, {255, 3}, {255, 3}, {255, 3}, {255, 3}}},
    {261, {{32, 0}, {0, 1}, {7, 2}, {8, 3}, {9, 0}}},
    {318, {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}},
    {319, {{255, 3}, {0, 0}, {17, 2}, {128, 1}, {1, 3}}},
};

// Writes `edit` into the line of its room in `text` and, byte by byte, into `header`.
void ApplyEdit(const RoomEdit& edit, std::string& text, RoomHeader& header) {
  std::string line = std::to_string(edit.room) + ":";
  unsigned planes = 0;
  for (std::size_t exit = 0; exit < 5; ++exit) {
    const unsigned value = edit.exits[exit][0], plane = edit.exits[exit][1];
    line += (exit ? "," : "") + std::to_string(value) + "-" + std::to_string(plane);
    header[9 + exit] = static_cast<std::uint8_t>(value);
    if (exit < 4) planes |= plane << (2 * exit);
  }
  header[7] = static_cast<std::uint8_t>(planes);
  header[8] = static_cast<std::uint8_t>((header[8] & 0xFC) | edit.exits[4][1]);
  text = ReplaceRoomLine(text, edit.room, line);
}

class NewRomInEmulator : public EndToEnd,
                         public ::testing::WithParamInterface<std::tuple<SourceCase, Core>> {
 protected:
  // Runs `rom` of the test's directory in the core under test and checks that its program read
  // `expected`; a run that did not reach the end mark fails with the emulator's output, in
  // Mednafen after a second, longer run for a machine too busy to start it in time (the libretro
  // core runs its frames however long they take).
  Bytes ExpectProbeReads(const std::string& rom, const RoomHeaders& expected) {
    const Core& core = std::get<1>(GetParam());
    EmulatorRun run;
    if (core.mednafenModule == nullptr) {
      run = RunInLibretro(dir_, emulator_, rom);
    } else {
      run = RunInMednafen(dir_, emulator_, core.mednafenModule, rom, "2");
      if (!run.finished) run = RunInMednafen(dir_, emulator_, core.mednafenModule, rom, "10");
    }
    EXPECT_TRUE(run.finished) << rom << " never reached the probe's end mark in "
                              << core.description << ":\n"
                              << run.output;
    if (!run.finished) return {};
    const std::string differences = DescribeDifferences(run.ram, expected);
    EXPECT_TRUE(differences.empty())
        << "In " << core.description << " the probe in " << rom << " read\n"
        << differences << run.output;
    return run.ram;
  }

  void SetUp() override {
    EndToEnd::SetUp();
    if (std::get<1>(GetParam()).mednafenModule == nullptr) {
      emulator_ = FindBsnesCore();
      if (emulator_.empty()) {
        GTEST_SKIP() << "no bsnes-mercury core here: install the Debian package "
                        "libretro-bsnes-mercury-accuracy";
      }
    } else {
      emulator_ = FindMednafen();
      if (emulator_.empty())
        GTEST_SKIP() << "no mednafen here: install the Debian package mednafen";
    }
  }

  std::string emulator_;  // Mednafen's binary, or the libretro core's shared library
};

TEST_P(NewRomInEmulator, ReadsEveryEditedHeaderAndTheSourceTheHeadersThatWereExported) {
  const SourceCase& source = std::get<0>(GetParam());
  const std::size_t romStart = source.copierHeader ? 0x200 : 0;
  const Bytes rom = ProbeRom(source.seed, source.size, source.copierHeader);
  // LoROM maps $04:8000-$FFFF to the file's 0x20000-0x27FFF, so that a header crossing its end
  // would be read elsewhere by the machine than by the table reader.
  ASSERT_LE(HeadersEnd(rom, romStart), romStart + 0x28000);
  WriteSource("game.sfc", rom);
  Export();
  const std::string exported = ReadText(dir_ / "RoomHeaders.txt");

  // The machine reads, at each pointer, the 14 bytes that the table reader read and exported.
  const RoomHeaders sourceHeaders = HeadersAtPointers(rom, romStart);
  const Bytes sourceRam = ExpectProbeReads("game.sfc", sourceHeaders);
  if (!sourceRam.empty()) {
    EXPECT_EQ(ExpectedExportText(HeadersInRam(sourceRam)), exported);
  }

  std::string text = exported;
  RoomHeaders edited = sourceHeaders;
  for (const RoomEdit& edit : kEdits) ApplyEdit(edit, text, edited[edit.room]);
  // The first room that shares its header with the room before it gets one of its own.
  for (std::size_t room = 1; room < 300; ++room) {
    if (PointerOf(rom, room, romStart) != PointerOf(rom, room - 1, romStart)) continue;
    ApplyEdit({room, {{200, 2}, {201, 1}, {202, 3}, {203, 2}, {204, 1}}}, text, edited[room]);
    break;
  }
  WriteText(dir_ / "RoomHeaders.txt", text);
  const ToolRun rebuild = Run({"game.sfc"});
  ASSERT_EQ(rebuild.output, "");
  ASSERT_EQ(rebuild.status, 0);
  ExpectProbeReads("_game.sfc", edited);
}

INSTANTIATE_TEST_SUITE_P(Sources, NewRomInEmulator,
                         ::testing::Combine(::testing::ValuesIn(kSources),
                                            ::testing::ValuesIn(kCores)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::get<1>(info.param).name;
                         });

}  // namespace
