/*
 * Takes bytes straight from the stream without its lock, so no other thread may use it during
 * next().
 */
#include "programs/console/line_reader.h"

#include <cerrno>

namespace quib::programs {

std::optional<InputLine> LineReader::next() {
  InputLine line;
  bool any = false;
  while (true) {
    errno = 0;
    const int c = ::getc_unlocked(in_);
    if (c == EOF) {
      if (std::ferror(in_) != 0) {
        error_ = errno != 0 ? errno : EIO;
        return std::nullopt;
      }
      if (!any) return std::nullopt;
      return line;
    }
    any = true;
    if (c == '\n') return line;
    if (line.too_long) continue;
    // A line of exactly longest_bytes_ is still kept; one byte more marks it too long.
    if (line.text.size() == longest_bytes_) {
      line.too_long = true;
      line.text = std::string();  // its memory given back
      continue;
    }
    line.text += static_cast<char>(c);
  }
}

}  // namespace quib::programs
