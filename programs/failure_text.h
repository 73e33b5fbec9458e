#pragma once
// What a tool says when something it did not foresee ends it (memory that ran out, say).
#include <cerrno>
#include <cstring>
#include <exception>
#include <new>
#include <string>

namespace quib::programs {

inline std::string failure_text(const std::exception& e) {
  if (dynamic_cast<const std::bad_alloc*>(&e) != nullptr) return std::strerror(ENOMEM);
  return e.what();
}

}  // namespace quib::programs
