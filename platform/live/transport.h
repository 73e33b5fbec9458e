#pragma once
// The viewer's controls over a live run, as a film player has them: pause and the jumps
// (platform/jumps.h). A jump asks the host to seek; the scenes and the length come from a
// survey run in the background, and the window's title tells the program, the scene and the
// time.
#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "machine/time_base.h"
#include "platform/jumps.h"
#include "platform/show_survey.h"

namespace quib::platform {

// "QUIB_FIN — greeting cycle 2 — 1:23 / 3:57", with the parts not known yet left out.
std::string transport_title(const std::string& program, const SceneStart* scene,
                            std::int64_t position_cycles, std::optional<std::int64_t> length_cycles,
                            bool paused);

// What the window's thread and the survey's thread share.
class Transport {
 public:
  explicit Transport(std::string program) : program_(std::move(program)) {}

  // The survey's thread.
  void learn(ShowSurvey survey);
  // Window thread.
  std::vector<SceneStart> scenes() const;
  std::optional<std::int64_t> length_cycles() const;
  std::string title(std::int64_t position_cycles, bool paused) const;

 private:
  const std::string program_;
  mutable std::mutex mutex_;
  std::optional<ShowSurvey> survey_;
};

}  // namespace quib::platform
