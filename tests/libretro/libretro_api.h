// The few types and entry points of the libretro core interface (API version 1, a stable C ABI)
// that the tests' front end uses: a core is a shared library that exports these functions.
#pragma once

#include <cstddef>
#include <cstdint>

extern "C" {

// What a front end answers through the environment callback; the rest it may refuse.
constexpr unsigned kRetroEnvironmentGetCanDupe = 3;          // bool*
constexpr unsigned kRetroEnvironmentGetSystemDirectory = 9;  // const char**
constexpr unsigned kRetroEnvironmentSetPixelFormat = 10;     // const enum retro_pixel_format*
constexpr unsigned kRetroEnvironmentGetSaveDirectory = 31;   // const char**

// The memory of retro_get_memory_data and retro_get_memory_size: the cartridge's battery RAM.
constexpr unsigned kRetroMemorySaveRam = 0;

struct retro_game_info {
  const char* path;
  const void* data;
  std::size_t size;
  const char* meta;
};

using retro_environment_t = bool (*)(unsigned cmd, void* data);
using retro_video_refresh_t = void (*)(const void* data, unsigned width, unsigned height,
                                       std::size_t pitch);
using retro_audio_sample_t = void (*)(std::int16_t left, std::int16_t right);
using retro_audio_sample_batch_t = std::size_t (*)(const std::int16_t* data, std::size_t frames);
using retro_input_poll_t = void (*)();
using retro_input_state_t = std::int16_t (*)(unsigned port, unsigned device, unsigned index,
                                             unsigned id);

// The types of the core's exported functions of those names.
using retro_set_environment_fn = void(retro_environment_t);
using retro_set_video_refresh_fn = void(retro_video_refresh_t);
using retro_set_audio_sample_fn = void(retro_audio_sample_t);
using retro_set_audio_sample_batch_fn = void(retro_audio_sample_batch_t);
using retro_set_input_poll_fn = void(retro_input_poll_t);
using retro_set_input_state_fn = void(retro_input_state_t);
using retro_init_fn = void();
using retro_deinit_fn = void();
using retro_load_game_fn = bool(const retro_game_info* game);
using retro_unload_game_fn = void();
using retro_run_fn = void();
using retro_get_memory_data_fn = void*(unsigned id);
using retro_get_memory_size_fn = std::size_t(unsigned id);

}  // extern "C"
