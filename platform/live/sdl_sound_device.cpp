#include "platform/live/sdl_sound_device.h"

#include <semaphore.h>
#include <time.h>

#include <cerrno>
#include <cstdint>
#include <memory>
#include <thread>

#include "platform/live/time_units.h"
#include "platform/live/wakeup.h"

namespace quib::platform {

std::unique_ptr<SdlSoundDevice> SdlSoundDevice::open(SoundFeed& feed, int rate_hz,
                                                     int buffer_samples, std::string& why_not) {
  if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
    why_not = SDL_GetError();
    return nullptr;
  }
  std::unique_ptr<SdlSoundDevice> out(new SdlSoundDevice(feed));
  SDL_AudioSpec want{};
  want.freq = rate_hz;
  want.format = AUDIO_S16SYS;
  want.channels = 1;
  want.samples = static_cast<Uint16>(buffer_samples);
  want.callback = &SdlSoundDevice::callback;
  want.userdata = out.get();
  SDL_AudioSpec have{};
  // Another buffer size is not allowed: where the driver cannot give the one asked for, SDL
  // converts between the two, while a size that it chose itself can disagree with the buffer
  // it hands to the callback.
  out->device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
  if (out->device_ == 0) {
    why_not = SDL_GetError();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return nullptr;
  }
  out->rate_hz_ = have.freq;
  out->buffer_samples_ = have.samples;
  return out;
}

SdlSoundDevice::~SdlSoundDevice() {
  if (device_ != 0) {
    SDL_CloseAudioDevice(device_);
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
  }
}

void SDLCALL SdlSoundDevice::callback(void* self, Uint8* stream, int length_bytes) {
  static_cast<SdlSoundDevice*>(self)->feed_.fill(
      reinterpret_cast<std::int16_t*>(stream),
      static_cast<std::size_t>(length_bytes) / sizeof(std::int16_t), -1, true);
}

void SdlSoundDevice::set_paused(bool paused, bool running) {
  if (paused) {
    // SDL's own pause would have its sound thread go on handing the device silence, a wakeup
    // every buffer; holding the device's lock instead leaves that thread asleep on it. What
    // the device holds plays out, and the ring waits where it stands.
    if (!running) return;
    SDL_LockAudioDevice(device_);
    held_ = true;
    return;
  }
  if (held_) {
    SDL_UnlockAudioDevice(device_);
    held_ = false;
  }
}

bool SdlSoundDevice::close_within(std::int64_t timeout_ns) {
  if (device_ == 0) return true;
  // SDL_CloseAudioDevice waits for SDL's sound thread, which waits on the sound server: it
  // runs on a thread of its own, and is given up on when it takes too long.
  struct Closing {
    sem_t done;
    Closing() { ::sem_init(&done, 0, 0); }
    ~Closing() { ::sem_destroy(&done); }
  };
  auto closing = std::make_shared<Closing>();
  std::thread closer([closing, device = device_] {
    SDL_CloseAudioDevice(device);
    ::sem_post(&closing->done);
  });
  const std::int64_t deadline_ns = monotonic_ns() + timeout_ns;
  const timespec deadline{static_cast<time_t>(deadline_ns / kNanosPerSecond),
                          static_cast<long>(deadline_ns % kNanosPerSecond)};
  int waited = 0;
  while ((waited = ::sem_clockwait(&closing->done, CLOCK_MONOTONIC, &deadline)) != 0 &&
         errno == EINTR) {
  }
  if (waited != 0) {
    closer.detach();
    return false;
  }
  closer.join();
  device_ = 0;
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  return true;
}

}  // namespace quib::platform
