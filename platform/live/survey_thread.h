#pragma once
// The run in virtual time that tells the window the scenes and the length, on a thread of its
// own at the lowest priority, so that it holds up neither the first picture nor the sound.
// Leaving stops it early.
#include <atomic>
#include <thread>

#include "platform/live/live_host.h"
#include "platform/live/live_program.h"
#include "platform/live/transport.h"

namespace quib::platform {

class SurveyThread {
 public:
  SurveyThread(const LiveProgram& program, const LiveSettings& settings, Transport& transport);
  ~SurveyThread();
  SurveyThread(const SurveyThread&) = delete;
  SurveyThread& operator=(const SurveyThread&) = delete;

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace quib::platform
