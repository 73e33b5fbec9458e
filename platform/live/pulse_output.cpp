#include "platform/live/pulse_output.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>

#include "machine/time_base.h"
#include "platform/live/real_time_priority.h"
#include "platform/live/wakeup.h"

namespace quib::platform {

namespace {

constexpr int kBytesPerSample = 2;
// The server holds two buffers: it asks for the next one while one is still left to play.
constexpr int kBuffersHeld = 2;
// How often a wait for the server asks whether it is given up.
constexpr std::int64_t kGiveUpCheckNs = 20 * kNanosPerMilli;
// Playing, the server asks for sound every buffer: a wait this long means the server stopped
// asking (corked, stalled) or this thread did not run (the program was stopped).
constexpr std::int64_t kLongGapNs = 250 * kNanosPerMilli;
// The server is asked where its output stands every so many buffers (about 85 ms).
constexpr int kWritesPerTimingUpdate = 8;

}  // namespace

std::unique_ptr<PulseOutput> PulseOutput::open(const Request& request, Failure& failure,
                                               std::string& why_not) {
  std::unique_ptr<PulseOutput> out(new PulseOutput());
  failure = Failure::unavailable;
  out->feed_ = request.feed;
  out->wakeup_ = request.wakeup;
  out->rate_hz_ = request.rate_hz;
  out->gaps_ = std::make_unique<GapCounter>(request.rate_hz, request.buffer_samples);
  const auto buffer_bytes = static_cast<std::uint32_t>(request.buffer_samples * kBytesPerSample);
  out->buffer_.resize(buffer_bytes);
  out->loop_ = pa_mainloop_new();
  if (out->loop_ == nullptr) {
    why_not = "PulseAudio: no main loop";
    return nullptr;
  }
  // Our sound goes through the socket, not shared memory: over shared memory the server answers
  // every buffer twice, once to ask for the next and once to give the last one's memory back,
  // and each answer wakes the output's thread. A copy of 96 KB a second costs less than that.
  pa_proplist* properties = pa_proplist_new();
  pa_proplist_sets(properties, PA_PROP_CONTEXT_FORCE_DISABLE_SHM, "yes");
  out->context_ = pa_context_new_with_proplist(pa_mainloop_get_api(out->loop_),
                                               request.name.c_str(), properties);
  pa_proplist_free(properties);
  if (out->context_ == nullptr ||
      pa_context_connect(out->context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    why_not = "PulseAudio: no server";
    return nullptr;
  }
  const pa_sample_spec format{PA_SAMPLE_S16NE, static_cast<std::uint32_t>(request.rate_hz), 1};
  out->stream_ = pa_stream_new(out->context_, request.name.c_str(), &format, nullptr);
  if (!out->wait_until_ready(request, failure, why_not)) return nullptr;
  return out;
}

template <class Ready, class Failed>
bool PulseOutput::wait_for(Ready ready, Failed failed, const Request& request,
                           std::int64_t deadline_ns, Failure& failure, std::string& why_not) {
  while (!ready()) {
    if (failed()) {
      why_not = std::string("PulseAudio: ") + pa_strerror(pa_context_errno(context_));
      return false;
    }
    if (request.give_up && request.give_up()) {
      failure = Failure::given_up;
      why_not = "PulseAudio: not waited for";
      return false;
    }
    const std::int64_t left_ns = deadline_ns - monotonic_ns();
    if (left_ns <= 0) {
      failure = Failure::no_answer;
      why_not = "PulseAudio: the server did not answer within " +
                std::to_string(kAnswerTimeoutNs / kNanosPerSecond) + " s";
      return false;
    }
    // In short slices, so that a wait given up ends soon.
    const auto slice_us = static_cast<int>(std::min(left_ns, kGiveUpCheckNs) / kNanosPerMicro);
    if (pa_mainloop_prepare(loop_, slice_us) < 0 || pa_mainloop_poll(loop_) < 0 ||
        pa_mainloop_dispatch(loop_) < 0) {
      why_not = std::string("PulseAudio: ") + pa_strerror(pa_context_errno(context_));
      return false;
    }
  }
  return true;
}

bool PulseOutput::wait_until_ready(const Request& request, Failure& failure, std::string& why_not) {
  // A server that is there but stopped takes the connection and never answers.
  const std::int64_t deadline_ns = monotonic_ns() + kAnswerTimeoutNs;
  if (!wait_for([this] { return pa_context_get_state(context_) == PA_CONTEXT_READY; },
                [this] { return !PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)); }, request,
                deadline_ns, failure, why_not))
    return false;
  if (stream_ == nullptr) {
    why_not = "PulseAudio: no stream";
    return false;
  }
  const pa_buffer_attr attributes = buffer_attributes();
  latency_samples_ = static_cast<int>(attributes.tlength / kBytesPerSample);
  pa_stream_set_write_callback(stream_, &PulseOutput::on_write, this);
  pa_stream_set_underflow_callback(stream_, &PulseOutput::on_underflow, this);
  // The server's own timing tells where its output stands (asked for every few buffers);
  // between its reports libpulse interpolates.
  const auto flags =
      static_cast<pa_stream_flags_t>(PA_STREAM_ADJUST_LATENCY | PA_STREAM_INTERPOLATE_TIMING);
  pa_stream_set_latency_update_callback(stream_, &PulseOutput::on_timing, this);
  if (pa_stream_connect_playback(stream_, nullptr, &attributes, flags, nullptr, nullptr) < 0) {
    why_not = std::string("PulseAudio: ") + pa_strerror(pa_context_errno(context_));
    return false;
  }
  if (!wait_for([this] { return pa_stream_get_state(stream_) == PA_STREAM_READY; },
                [this] { return !PA_STREAM_IS_GOOD(pa_stream_get_state(stream_)); }, request,
                deadline_ns, failure, why_not))
    return false;
  thread_ = std::thread([this] { run(); });
  return true;
}

pa_buffer_attr PulseOutput::buffer_attributes() const {
  const auto buffer_bytes = static_cast<std::uint32_t>(buffer_.size());
  pa_buffer_attr attributes{};
  attributes.maxlength = static_cast<std::uint32_t>(-1);
  attributes.tlength =
      kBuffersHeld * buffer_bytes + static_cast<std::uint32_t>(more_held_ * kBytesPerSample);
  attributes.prebuf = static_cast<std::uint32_t>(-1);
  attributes.minreq = buffer_bytes;
  attributes.fragsize = static_cast<std::uint32_t>(-1);
  return attributes;
}

PulseOutput::~PulseOutput() {
  if (thread_.joinable()) {
    quit_.store(true, std::memory_order_release);
    pa_mainloop_wakeup(loop_);
    thread_.join();
  }
  // Each only sends the server a message, if that: nothing here waits for its answer.
  if (stream_ != nullptr) {
    pa_stream_set_write_callback(stream_, nullptr, nullptr);
    pa_stream_set_underflow_callback(stream_, nullptr, nullptr);
    pa_stream_set_latency_update_callback(stream_, nullptr, nullptr);
    if (drain_operation_ != nullptr) {
      pa_operation_cancel(drain_operation_);
      pa_operation_unref(drain_operation_);
    }
    pa_stream_disconnect(stream_);
    pa_stream_unref(stream_);
  }
  if (context_ != nullptr) {
    pa_context_disconnect(context_);
    pa_context_unref(context_);
  }
  if (loop_ != nullptr) pa_mainloop_free(loop_);
}

void PulseOutput::run() {
  ask_for_real_time_priority();
  std::int64_t last_ns = monotonic_ns();
  while (!quit_.load(std::memory_order_acquire)) {
    follow_requests();
    if (pa_mainloop_prepare(loop_, -1) < 0 || pa_mainloop_poll(loop_) < 0) break;
    if (monotonic_ns() - last_ns > kLongGapNs && started_.load(std::memory_order_acquire)) {
      gaps_->restart();
      feed_->resumed();
    }
    if (pa_mainloop_dispatch(loop_) < 0) break;
    last_ns = monotonic_ns();
    if (!connection_good()) break;
  }
  if (quit_.load(std::memory_order_acquire)) return;
  // The server has gone (killed, or it closed the connection): a lost device.
  drained_.store(true, std::memory_order_release);
  feed_->lost();
  if (wakeup_ != nullptr) wakeup_->notify();
}

bool PulseOutput::connection_good() const {
  return PA_CONTEXT_IS_GOOD(pa_context_get_state(context_)) &&
         PA_STREAM_IS_GOOD(pa_stream_get_state(stream_));
}

void PulseOutput::follow_requests() {
  const int more = more_wanted_.load(std::memory_order_acquire);
  if (more != more_held_) {
    more_held_ = more;
    const pa_buffer_attr attributes = buffer_attributes();
    if (pa_operation* op = pa_stream_set_buffer_attr(stream_, &attributes, nullptr, nullptr))
      pa_operation_unref(op);
  }
  const bool corked = corked_wanted_.load(std::memory_order_acquire);
  if (corked != corked_) {
    corked_ = corked;
    if (pa_operation* op = pa_stream_cork(stream_, corked ? 1 : 0, nullptr, nullptr))
      pa_operation_unref(op);
  }
  if (owed_.load(std::memory_order_seq_cst) && !draining_ && !corked_) {
    const std::size_t writable = pa_stream_writable_size(stream_);
    if (writable == 0 || writable == static_cast<std::size_t>(-1))
      owed_.store(false, std::memory_order_seq_cst);
    else
      on_write(stream_, writable, this);
  }
  const bool drain = drain_wanted_.load(std::memory_order_acquire);
  if (drain && !draining_) {
    draining_ = true;
    drain_operation_ = pa_stream_drain(stream_, &PulseOutput::on_drained, this);
    if (drain_operation_ == nullptr) drained_.store(true, std::memory_order_release);
  } else if (!drain && draining_) {
    // The server's requests while draining went unanswered: what it asked for is written now.
    draining_ = false;
    drained_.store(false, std::memory_order_release);
    if (drain_operation_ != nullptr) {
      pa_operation_cancel(drain_operation_);
      pa_operation_unref(drain_operation_);
      drain_operation_ = nullptr;
    }
    gaps_->restart();
    const std::size_t writable = pa_stream_writable_size(stream_);
    if (writable != static_cast<std::size_t>(-1)) on_write(stream_, writable, this);
  }
}

void PulseOutput::on_drained(pa_stream*, int, void* self) {
  auto* out = static_cast<PulseOutput*>(self);
  if (out->drain_operation_ != nullptr) {
    pa_operation_unref(out->drain_operation_);
    out->drain_operation_ = nullptr;
  }
  out->drained_.store(true, std::memory_order_release);
  if (out->wakeup_ != nullptr) out->wakeup_->notify();
}

void PulseOutput::set_corked(bool corked) {
  corked_wanted_.store(corked, std::memory_order_release);
  if (thread_.joinable()) pa_mainloop_wakeup(loop_);
}

void PulseOutput::on_underflow(pa_stream*, void* self) {
  auto* out = static_cast<PulseOutput*>(self);
  // A corked or draining stream runs out by design.
  if (!out->started_.load(std::memory_order_acquire) || out->corked_ || out->draining_) return;
  // The gap it leaves shows in the server's timing too, and counts once.
  ++out->reported_underflows_;
  out->feed_->ran_out();
}

void PulseOutput::on_timing(pa_stream* stream, void* self) {
  auto* out = static_cast<PulseOutput*>(self);
  const pa_timing_info* timing = pa_stream_get_timing_info(stream);
  if (!out->started_.load(std::memory_order_acquire) || out->corked_ || out->draining_ ||
      timing == nullptr || timing->read_index_corrupt != 0 || timing->playing == 0) {
    out->gaps_->restart();
    out->reported_underflows_ = 0;
    return;
  }
  // Where the speaker is: what the server has taken, less what its sink holds.
  const std::int64_t played =
      timing->read_index / kBytesPerSample -
      machine::rescale_down(static_cast<std::int64_t>(timing->sink_usec),
                            static_cast<std::int64_t>(PA_USEC_PER_SEC), out->rate_hz_);
  const int gaps = out->gaps_->observe(monotonic_ns(), played);
  const int unreported = std::max(0, gaps - out->reported_underflows_);
  out->reported_underflows_ = std::max(0, out->reported_underflows_ - gaps);
  for (int i = 0; i < unreported; ++i) out->feed_->ran_out();
}

void PulseOutput::on_timing_answered(pa_stream* stream, int success, void* self) {
  auto* out = static_cast<PulseOutput*>(self);
  const std::int64_t written = std::exchange(out->written_when_asked_, -1);
  const pa_timing_info* timing = pa_stream_get_timing_info(stream);
  if (success == 0 || written < 0 || timing == nullptr || timing->read_index_corrupt != 0 ||
      !out->started_.load(std::memory_order_acquire) || out->corked_ || out->draining_)
    return;
  const std::int64_t held_bytes = std::max<std::int64_t>(0, written - timing->read_index);
  out->feed_->held(static_cast<int>(held_bytes / kBytesPerSample));
}

void PulseOutput::on_write(pa_stream* stream, std::size_t bytes, void* self) {
  auto* out = static_cast<PulseOutput*>(self);
  // Draining, the server plays out what it holds and is given nothing more.
  if (out->draining_) return;
  // What the server holds ahead of the speaker, by its own timing.
  int ahead_samples = -1;
  pa_usec_t latency_us = 0;
  int negative = 0;
  if (pa_stream_get_latency(stream, &latency_us, &negative) == 0)
    ahead_samples = negative != 0
                        ? 0
                        : static_cast<int>(latency_us * static_cast<pa_usec_t>(out->rate_hz_) /
                                           PA_USEC_PER_SEC);
  if (++out->writes_since_timing_ >= kWritesPerTimingUpdate && out->written_when_asked_ < 0) {
    out->writes_since_timing_ = 0;
    // Asked before this answer's sound is written: the server's read position then is how
    // far its buffer had run down while it waited for us.
    if (pa_operation* op =
            pa_stream_update_timing_info(stream, &PulseOutput::on_timing_answered, out)) {
      out->written_when_asked_ = out->written_bytes_;
      pa_operation_unref(op);
    }
  }
  // Whole buffers where the server asks for them (a fill is a device buffer), else what it
  // asks; silence until the show starts, then only the show's sound: where there is too little
  // of it, the server plays on from what it holds, and only if that runs out does it play
  // silence, which it then reports.
  while (bytes >= kBytesPerSample) {
    const std::size_t chunk = std::min(bytes, out->buffer_.size()) & ~std::size_t{1};
    std::size_t filled = chunk;
    if (out->started_.load(std::memory_order_acquire))
      filled = std::size_t{kBytesPerSample} *
               out->feed_->fill(reinterpret_cast<std::int16_t*>(out->buffer_.data()),
                                chunk / kBytesPerSample, ahead_samples, false);
    else
      std::memset(out->buffer_.data(), 0, chunk);
    if (filled == 0) {
      // Owed from now on; a look once more after saying so, so that sound added meanwhile is
      // not left waiting for a wakeup that sound_added() saw no need for.
      if (!out->owed_.exchange(true, std::memory_order_seq_cst)) continue;
      return;
    }
    out->owed_.store(false, std::memory_order_seq_cst);
    if (pa_stream_write(stream, out->buffer_.data(), filled, nullptr, 0, PA_SEEK_RELATIVE) < 0)
      return;
    out->written_bytes_ += static_cast<std::int64_t>(filled);
    bytes -= filled;
    if (ahead_samples >= 0) ahead_samples += static_cast<int>(filled / kBytesPerSample);
  }
}

}  // namespace quib::platform
