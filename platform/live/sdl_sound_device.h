#pragma once
// Sound through SDL's device, whose own thread calls back for each buffer.
#include <SDL.h>

#include <memory>
#include <string>

#include "platform/live/sound_device.h"

namespace quib::platform {

class SdlSoundDevice : public SoundDevice {
 public:
  // Opens SDL's default device, paused, at `rate_hz` (or the rate the driver has) with buffers
  // of exactly `buffer_samples`; null, with the reason, when there is none.
  static std::unique_ptr<SdlSoundDevice> open(SoundFeed& feed, int rate_hz, int buffer_samples,
                                              std::string& why_not);
  // Closes the device, waiting for SDL's sound thread for as long as that takes.
  ~SdlSoundDevice() override;
  SdlSoundDevice(const SdlSoundDevice&) = delete;
  SdlSoundDevice& operator=(const SdlSoundDevice&) = delete;

  int rate_hz() const override { return rate_hz_; }
  int buffer_samples() const override { return buffer_samples_; }
  // A buffer: from a callback to the speaker.
  int latency_samples() const override { return buffer_samples_; }
  void start() override { SDL_PauseAudioDevice(device_, 0); }
  void set_paused(bool paused, bool running) override;
  bool pause_holds_playhead() const override { return false; }
  bool close_within(std::int64_t timeout_ns) override;

 private:
  explicit SdlSoundDevice(SoundFeed& feed) : feed_(feed) {}
  static void SDLCALL callback(void* self, Uint8* stream, int length_bytes);

  SoundFeed& feed_;
  SDL_AudioDeviceID device_ = 0;
  int rate_hz_ = 0;
  int buffer_samples_ = 0;
  // The device's lock is held: paused. Only the one thread that pauses and resumes touches it.
  bool held_ = false;
};

}  // namespace quib::platform
