// The tests' headless libretro front end: runs a ROM in a libretro core for a fixed number of
// frames, then writes the cartridge's battery RAM to a file.
//   libretro_run CORE ROM FRAMES RAM_FILE SCRATCH_DIR
// Video, audio and input go nowhere; the core's system and save directory is SCRATCH_DIR. What
// the core prints goes to standard error as it is. Exits 0 once the RAM is written, else 1.
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "tests/libretro/libretro_api.h"

namespace {

const char* g_szScratchDirectory = "";

[[noreturn]] void Fail(const std::string& message) {
  std::fprintf(stderr, "libretro_run: %s\n", message.c_str());
  std::exit(1);
}

bool AnswerEnvironment(unsigned cmd, void* data) {
  switch (cmd) {
    case kRetroEnvironmentGetCanDupe:
      *static_cast<bool*>(data) = true;
      return true;
    case kRetroEnvironmentGetSystemDirectory:
    case kRetroEnvironmentGetSaveDirectory:
      *static_cast<const char**>(data) = g_szScratchDirectory;
      return true;
    case kRetroEnvironmentSetPixelFormat:
      return true;  // no frame is looked at, so any format will do
    default:
      return false;
  }
}

void DropFrame(const void*, unsigned, unsigned, std::size_t) {}
void DropSample(std::int16_t, std::int16_t) {}
std::size_t DropSamples(const std::int16_t*, std::size_t frames) { return frames; }
void PollNothing() {}
std::int16_t PressNothing(unsigned, unsigned, unsigned, unsigned) { return 0; }

// The core's function `name`, of type F.
template <typename F>
F* Entry(void* core, const char* name) {
  void* entry = dlsym(core, name);
  if (entry == nullptr) Fail(std::string("the core has no ") + name);
  return reinterpret_cast<F*>(entry);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6) Fail("usage: libretro_run CORE ROM FRAMES RAM_FILE SCRATCH_DIR");
  const char* romPath = argv[2];
  const long frames = std::strtol(argv[3], nullptr, 10);
  g_szScratchDirectory = argv[5];

  std::ifstream romFile(romPath, std::ios::binary | std::ios::ate);
  std::vector<char> rom(romFile ? static_cast<std::size_t>(romFile.tellg()) : 0);
  romFile.seekg(0);
  romFile.read(rom.data(), static_cast<std::streamsize>(rom.size()));
  if (!romFile || rom.empty()) Fail(std::string("cannot read ") + romPath);

  void* core = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (core == nullptr) Fail(dlerror());
  Entry<retro_set_environment_fn>(core, "retro_set_environment")(AnswerEnvironment);
  Entry<retro_set_video_refresh_fn>(core, "retro_set_video_refresh")(DropFrame);
  Entry<retro_set_audio_sample_fn>(core, "retro_set_audio_sample")(DropSample);
  Entry<retro_set_audio_sample_batch_fn>(core, "retro_set_audio_sample_batch")(DropSamples);
  Entry<retro_set_input_poll_fn>(core, "retro_set_input_poll")(PollNothing);
  Entry<retro_set_input_state_fn>(core, "retro_set_input_state")(PressNothing);
  Entry<retro_init_fn>(core, "retro_init")();

  const retro_game_info game{romPath, rom.data(), rom.size(), nullptr};
  if (!Entry<retro_load_game_fn>(core, "retro_load_game")(&game)) {
    Fail(std::string("the core did not load ") + romPath);
  }
  retro_run_fn* run = Entry<retro_run_fn>(core, "retro_run");
  for (long frame = 0; frame < frames; ++frame) run();

  const auto* ram = static_cast<const char*>(
      Entry<retro_get_memory_data_fn>(core, "retro_get_memory_data")(kRetroMemorySaveRam));
  const std::size_t ramSize =
      Entry<retro_get_memory_size_fn>(core, "retro_get_memory_size")(kRetroMemorySaveRam);
  if (ram == nullptr || ramSize == 0) Fail("the core gives no battery RAM");
  std::ofstream out(argv[4], std::ios::binary);
  out.write(ram, static_cast<std::streamsize>(ramSize));
  out.close();
  if (!out) Fail(std::string("cannot write ") + argv[4]);

  Entry<retro_unload_game_fn>(core, "retro_unload_game")();
  Entry<retro_deinit_fn>(core, "retro_deinit")();
  return 0;
}
