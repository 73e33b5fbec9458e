#pragma once
// quib-render's exit codes.
namespace quib::programs {

inline constexpr int kExitEnded = 0;         // the show ended through end_program
inline constexpr int kExitOutputFailed = 1;  // an output cannot be written
inline constexpr int kExitUsage = 2;         // a usage error
inline constexpr int kExitShowError = 3;     // the show ended with a run-time error report

}  // namespace quib::programs
