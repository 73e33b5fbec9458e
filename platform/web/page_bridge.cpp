/*
 * Carries the simulation's calls over to JavaScript and brings the answers back. The namespace
 * functions turn spans, string views and 64-bit counts into the pointers, ints and doubles that
 * the EM_JS bodies take. The EM_ASYNC_JS bodies await a promise, and the C++ caller stands still
 * until it settles. A file takes two calls in a fixed order, joined by `Module.page.fetched`: the
 * first leaves the bytes there and answers their size, the second copies them into room made in
 * between.
 */
#include "platform/web/page_bridge.h"

#include <string>

#include <emscripten/emscripten.h>

// Each call hands its numbers to `Module.page`, the object that the page's glue passes in
// when it makes the module. Sample numbers and cycles travel as doubles: exact far beyond any
// show's length.

// clang-format off
EM_JS(void, quib_page_send_sound, (const short* samples, int count, double first), {
  Module.page.sound(HEAP16.subarray(samples >> 1, (samples >> 1) + count), first);
});
EM_JS(void, quib_page_end_sound, (double end_sample), { Module.page.endSound(end_sample); });
// Both pictures go as views into the module's memory, not as copies, at four bytes a pixel: 320 by
// 200 makes 256,000 bytes each. WebHost fills the same buffers again for its next picture, so a
// view shows this one only until then.
EM_JS(void, quib_page_send_picture, (double cycle, int width, int height,
                                     const unsigned char* rgba, const unsigned char* blinked), {
  const bytes = width * height * 4;
  Module.page.picture(cycle, width, height, HEAPU8.subarray(rgba, rgba + bytes),
                      blinked ? HEAPU8.subarray(blinked, blinked + bytes) : null);
});
EM_JS(void, quib_page_screen_unseen, (double cycle), { Module.page.screenUnseen(cycle); });
EM_JS(double, quib_page_playhead, (), { return Module.page.playhead(); });
EM_JS(double, quib_page_playhead_now, (), { return Module.page.playheadNow(); });
EM_JS(double, quib_page_shortfalls, (), { return Module.page.shortfalls(); });
EM_JS(void, quib_page_sound_lead, (int lead_ms), { Module.page.soundLead(lead_ms); });
EM_JS(int, quib_page_lead_wanted, (), { return Module.page.leadWanted(); });
EM_ASYNC_JS(void, quib_page_wait_for_playhead, (double sample), {
  await Module.page.waitForPlayhead(sample);
});
EM_ASYNC_JS(void, quib_page_wait_for_sound_end, (), { await Module.page.waitForSoundEnd(); });
EM_ASYNC_JS(void, quib_page_wait_for_key, (), { await Module.page.waitForKey(); });
EM_ASYNC_JS(void, quib_page_yield, (), { await Module.page.yield(); });
EM_JS(int, quib_page_stop_requested, (), { return Module.page.stopRequested() ? 1 : 0; });
EM_JS(double, quib_page_now_ms, (), { return performance.now(); });
// Answers the size, or -(the server's status) when the file is not there.
EM_ASYNC_JS(double, quib_page_fetch_file, (const char* name), {
  const got = await Module.page.fetchFile(UTF8ToString(name));
  if (!got.bytes) return -Math.max(1, got.status);
  Module.page.fetched = got.bytes;
  return got.bytes.length;
});
// `into` must have room for the size the fetch answered. Letting go of `fetched` afterwards frees
// the page's copy for collection.
EM_JS(void, quib_page_take_file, (unsigned char* into), {
  HEAPU8.set(Module.page.fetched, into);
  Module.page.fetched = null;
});
EM_JS(void, quib_page_log_line, (const char* line), { Module.page.log(UTF8ToString(line)); });
// clang-format on

namespace quib::platform::page {

void send_sound(std::span<const std::int16_t> samples, std::int64_t first_sample) {
  // WebHost can come here with nothing left, once it has dropped the samples that are not to be
  // heard.
  if (samples.empty()) return;
  quib_page_send_sound(samples.data(), static_cast<int>(samples.size()),
                       static_cast<double>(first_sample));
}

void end_sound(std::int64_t end_sample) { quib_page_end_sound(static_cast<double>(end_sample)); }

void send_picture(std::int64_t cycle, int width, int height, const std::uint8_t* rgba,
                  const std::uint8_t* blinked) {
  quib_page_send_picture(static_cast<double>(cycle), width, height, rgba, blinked);
}

void screen_unseen(std::int64_t cycle) { quib_page_screen_unseen(static_cast<double>(cycle)); }

// The cast cuts any fraction toward zero, and the -1 of a sound not yet started stays negative,
// which is what `pace` tests.
std::int64_t playhead_sample() { return static_cast<std::int64_t>(quib_page_playhead()); }
double playhead_now_sample() { return quib_page_playhead_now(); }
std::int64_t shortfalls() { return static_cast<std::int64_t>(quib_page_shortfalls()); }
void sound_lead_changed(int lead_ms) { quib_page_sound_lead(lead_ms); }
int lead_wanted_ms() { return quib_page_lead_wanted(); }
void wait_for_playhead(std::int64_t sample) {
  quib_page_wait_for_playhead(static_cast<double>(sample));
}
void wait_for_sound_end() { quib_page_wait_for_sound_end(); }
void wait_for_key() { quib_page_wait_for_key(); }
void yield() { quib_page_yield(); }
bool stop_requested() { return quib_page_stop_requested() != 0; }
double now_ms() { return quib_page_now_ms(); }

FetchedFile fetch_file(std::string_view name) {
  // A string_view need not end in a zero byte, and UTF8ToString reads up to one.
  const std::string terminated(name);
  const double size = quib_page_fetch_file(terminated.c_str());
  FetchedFile file;
  // A 404 comes back as -404 and is stored as 404. A status of 0 comes as -1, so that a size of 0
  // can only mean an empty file that was found.
  if (size < 0) {
    file.status = static_cast<int>(-size);
    return file;
  }
  file.found = true;
  file.bytes.resize(static_cast<std::size_t>(size));
  quib_page_take_file(file.bytes.data());
  return file;
}

void log_line(std::string_view line) {
  const std::string terminated(line);
  quib_page_log_line(terminated.c_str());
}

}  // namespace quib::platform::page
