#include "platform/headless/headless_host.h"

#include "platform/files.h"

namespace quib::platform {

void HeadlessHost::advance_to(std::int64_t cycle) {
  if (cycle <= now_) return;
  if (on_advance) on_advance(now_, cycle);
  now_ = cycle;
}

OpenResult HeadlessHost::open_for_reading(std::string_view name) {
  return open_in_directory(settings_.directory, name);
}

}  // namespace quib::platform
