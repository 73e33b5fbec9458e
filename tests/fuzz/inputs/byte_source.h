#pragma once
// Reads a fuzz input from the front: small numbers for the choices an input makes, then the
// rest as text. Running out of bytes is no error: every read then gives 0 or an empty text.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quib::fuzz {

class ByteSource {
 public:
  explicit ByteSource(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

  bool empty() const { return at_ >= bytes_.size(); }

  std::uint8_t byte() { return empty() ? 0 : bytes_[at_++]; }

  std::uint16_t word() {
    const std::uint16_t low = byte();
    return static_cast<std::uint16_t>(low | (byte() << 8));
  }

  // At most `limit` bytes, fewer when the input runs out.
  std::string text(std::size_t limit) {
    const std::size_t count = std::min(limit, bytes_.size() - std::min(at_, bytes_.size()));
    std::string out(reinterpret_cast<const char*>(bytes_.data() + at_), count);
    at_ += count;
    return out;
  }

  // A text whose length comes first, as one byte.
  std::string counted_text() { return text(byte()); }

  std::string rest() { return text(bytes_.size()); }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t at_ = 0;
};

// Pieces of `text` between the separator bytes.
inline std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> pieces;
  for (;;) {
    const std::size_t end = text.find(separator);
    pieces.push_back(text.substr(0, end));
    if (end == std::string_view::npos) return pieces;
    text.remove_prefix(end + 1);
  }
}

// Set by the replay test, which reports a broken promise as a failure of the input at hand.
inline void (*on_broken)(const char* what) = nullptr;

// A broken promise of the code under test: reported and ended at once, so the fuzzer keeps the
// input as a crash.
[[noreturn]] inline void broken(const char* what) {
  if (on_broken != nullptr) on_broken(what);
  std::fprintf(stderr, "broken: %s\n", what);
  std::abort();
}

inline void require(bool holds, const char* what) {
  if (!holds) broken(what);
}

}  // namespace quib::fuzz
