/*
 * Moves virtual time only when told to, handing each due frame to the sink before the clock passes
 * it. Speaker events and report lines go on to whatever callbacks are set, events being kept only
 * while `keep_events` holds.
 */
#include "platform/headless/headless_host.h"

#include "machine/time_base.h"
#include "platform/files.h"

namespace quib::platform {

namespace {
// Frames are counted in player ticks, as the trace counts time.
constexpr std::int64_t kFrameTickCycles = machine::kPlayerTickCycles;
}  // namespace

void HeadlessHost::advance_to(std::int64_t cycle) {
  if (cycle <= now_) return;
  if (on_advance) on_advance(now_, cycle);
  // A frame due exactly at `cycle` waits for the next move, so it shows what is drawn at that
  // moment.
  take_frames(cycle, false);
  now_ = cycle;
}

void HeadlessHost::speaker(const machine::SpeakerEvent& event) {
  if (keep_events) events_.push_back(event);
  if (on_speaker) on_speaker(event);
}

machine::OpenResult HeadlessHost::open_for_reading(std::string_view name) {
  return open_in_directory(settings_.directory, name);
}

void HeadlessHost::report_line(std::string_view line) {
  report_lines_.emplace_back(line);
  if (on_report_line) on_report_line(line);
}

void HeadlessHost::record_frames(std::int64_t every_ticks, FrameSink sink) {
  frame_every_ticks_ = every_ticks > 0 ? every_ticks : 1;
  frame_sink_ = std::move(sink);
  // The first frame is the first tick not yet passed.
  const std::int64_t now_tick = (now_ + kFrameTickCycles - 1) / kFrameTickCycles;
  // Rounded up to a multiple of the interval: with 5, tick 7 gives 10 and tick 10 stays 10.
  next_frame_tick_ = (now_tick + frame_every_ticks_ - 1) / frame_every_ticks_ * frame_every_ticks_;
}

void HeadlessHost::finish_frames() {
  take_frames(now_, true);
  frame_sink_ = nullptr;
}

void HeadlessHost::take_frames(std::int64_t cycle, bool inclusive) {
  // The next tick stays put here, so frames due before a screen is attached are handed over
  // afterwards.
  if (!frame_sink_ || screen_ == nullptr) return;
  while (next_frame_tick_ * kFrameTickCycles < cycle ||
         (inclusive && next_frame_tick_ * kFrameTickCycles == cycle)) {
    frame_sink_(next_frame_tick_, *screen_);
    next_frame_tick_ += frame_every_ticks_;
  }
}

}  // namespace quib::platform
