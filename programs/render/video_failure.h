#pragma once
// What to tell the user when the encoder fails: its own complaint names our temporary file, and
// what reaches us is often only the broken pipe it left behind.
#include <string>

namespace quib::programs {

// "cannot write VIDEO: " and the cause: no room left where the video goes, when that is so,
// else what the encoder's side reported.
std::string video_failure_message(const std::string& video, const std::string& reported);

}  // namespace quib::programs
