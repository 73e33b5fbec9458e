/*
 * Turns a written time or the system clock into hundredths of a second since midnight. The parser
 * eats its text from the front: each helper removes what it matched and leaves the view untouched
 * when it fails, and the whole is accepted only if nothing remains.
 */
#include "platform/time_of_day.h"

#include <ctime>

namespace quib::platform {

namespace {

// Reads exactly `digits` decimal digits from the front of `text`.
std::optional<int> take_digits(std::string_view& text, std::size_t digits) {
  if (text.size() < digits) return std::nullopt;
  int value = 0;
  for (std::size_t i = 0; i < digits; ++i) {
    const char c = text[i];
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + (c - '0');
  }
  text.remove_prefix(digits);
  return value;
}

bool take(std::string_view& text, char c) {
  if (text.empty() || text.front() != c) return false;
  text.remove_prefix(1);
  return true;
}

}  // namespace

std::optional<machine::TimeOfDay> parse_time_of_day(std::string_view text) {
  const auto hours = take_digits(text, 2);
  if (!hours || !take(text, ':')) return std::nullopt;
  const auto minutes = take_digits(text, 2);
  if (!minutes || !take(text, ':')) return std::nullopt;
  const auto seconds = take_digits(text, 2);
  // Two digits can hold up to 99, so the ranges are checked separately.
  if (!seconds || *hours > 23 || *minutes > 59 || *seconds > 59) return std::nullopt;
  int hundredths = 0;
  if (take(text, '.')) {
    // Everything left counts as the fraction, so a bare trailing point and a third digit are both
    // refused.
    const std::size_t digits = text.size();
    if (digits < 1 || digits > 2) return std::nullopt;
    const auto fraction = take_digits(text, digits);
    if (!fraction) return std::nullopt;
    hundredths = digits == 1 ? *fraction * 10 : *fraction;
  }
  if (!text.empty()) return std::nullopt;
  // 12:34:56.5 is 45296 whole seconds, giving 4529600 + 50 = 4529650.
  return machine::TimeOfDay{((*hours * 60 + *minutes) * 60 + *seconds) * 100LL + hundredths};
}

machine::TimeOfDay local_time_of_day() {
  timespec now{};
  ::clock_gettime(CLOCK_REALTIME, &now);
  std::tm local{};
  ::localtime_r(&now.tv_sec, &local);
  // A leap second (tm_sec 60) is held at the last second of its minute.
  const int seconds = local.tm_sec > 59 ? 59 : local.tm_sec;
  // A hundredth is 10,000,000 ns, so 987,654,321 ns gives 98, and the part added stays below 100.
  return machine::TimeOfDay{((local.tm_hour * 60 + local.tm_min) * 60 + seconds) * 100LL +
                            now.tv_nsec / 10'000'000};
}

}  // namespace quib::platform
