#pragma once
// The page's side of the browser back end: what the simulation asks of the JavaScript glue
// (the sound worklet, the canvas, keys, files). Calls marked "suspends" give the browser's
// event loop control until their answer comes; the simulation's stack is kept meanwhile.
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace quib::platform::page {

// Samples from sample number `first_sample` on, for the worklet's ring.
void send_sound(std::span<const std::int16_t> samples, std::int64_t first_sample);
// The worklet has every sample it will get; it plays them out and then says so.
void end_sound(std::int64_t end_sample);
// A picture of the screen that stands from `cycle` until the next one, as RGBA; `blinked` is
// the hidden phase of blinking text, or null.
void send_picture(std::int64_t cycle, int width, int height, const std::uint8_t* rgba,
                  const std::uint8_t* blinked);
// The screen changed at `cycle` into one too short-lived to be seen: the last picture sent
// stood only until then.
void screen_unseen(std::int64_t cycle);

// The sample being played now, counted as the samples are, or -1 before the sound starts.
std::int64_t playhead_sample();
// The same, moved on by the audio clock since the worklet last told it.
double playhead_now_sample();
// The render quanta of this run's sound that ran short of samples so far.
std::int64_t shortfalls();
// The sound is made this far ahead from now on.
void sound_lead_changed(int lead_ms);
// How far ahead the page wants the sound made before a long task of its own; 0 for no wish.
int lead_wanted_ms();
// Suspends until the playhead reaches `sample` (or the run is stopped).
void wait_for_playhead(std::int64_t sample);
// Suspends until every sample sent has been played (or the run is stopped).
void wait_for_sound_end();
// Suspends until the visitor presses a key or clicks the screen (or the run is stopped).
void wait_for_key();
// Suspends for one turn of the event loop, so that the page stays responsive.
void yield();
// The page wants the run to end now (a new run is about to start).
bool stop_requested();
// Milliseconds of the page's monotonic clock.
double now_ms();

struct FetchedFile {
  bool found = false;
  int status = 0;  // the server's answer when not found
  std::vector<std::uint8_t> bytes;
};
// Suspends while the file beside the page is fetched, letter case ignored.
FetchedFile fetch_file(std::string_view name);

// The error report's line, for the page's log.
void log_line(std::string_view line);

}  // namespace quib::platform::page
