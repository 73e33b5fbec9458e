#include "platform/live/pulse_output.h"

#include <SDL.h>

#include <algorithm>
#include <cstring>

namespace quib::platform {

namespace {

constexpr int kBytesPerSample = 2;
// The server holds two buffers: it asks for the next one while one is still left to play.
constexpr int kBuffersHeld = 2;

}  // namespace

std::unique_ptr<PulseOutput> PulseOutput::open(const std::string& name, int rate_hz,
                                               int buffer_samples, Fill fill, Underflow underflow,
                                               void* context, std::string& why_not) {
  std::unique_ptr<PulseOutput> out(new PulseOutput());
  out->fill_ = fill;
  out->underflow_ = underflow;
  out->fill_context_ = context;
  const auto buffer_bytes = static_cast<std::uint32_t>(buffer_samples * kBytesPerSample);
  out->buffer_.resize(buffer_bytes);
  out->loop_ = pa_mainloop_new();
  if (out->loop_ == nullptr) {
    why_not = "PulseAudio: no main loop";
    return nullptr;
  }
  out->context_ = pa_context_new(pa_mainloop_get_api(out->loop_), name.c_str());
  if (out->context_ == nullptr ||
      pa_context_connect(out->context_, nullptr, PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
    why_not = "PulseAudio: no server";
    return nullptr;
  }
  const pa_sample_spec format{PA_SAMPLE_S16NE, static_cast<std::uint32_t>(rate_hz), 1};
  out->stream_ = pa_stream_new(out->context_, name.c_str(), &format, nullptr);
  if (!out->wait_until_ready(why_not)) return nullptr;
  return out;
}

bool PulseOutput::wait_until_ready(std::string& why_not) {
  while (true) {
    const pa_context_state_t state = pa_context_get_state(context_);
    if (state == PA_CONTEXT_READY) break;
    if (!PA_CONTEXT_IS_GOOD(state) || pa_mainloop_iterate(loop_, 1, nullptr) < 0) {
      why_not = std::string("PulseAudio: ") + pa_strerror(pa_context_errno(context_));
      return false;
    }
  }
  if (stream_ == nullptr) {
    why_not = "PulseAudio: no stream";
    return false;
  }
  const auto buffer_bytes = static_cast<std::uint32_t>(buffer_.size());
  pa_buffer_attr attributes{};
  attributes.maxlength = static_cast<std::uint32_t>(-1);
  attributes.tlength = kBuffersHeld * buffer_bytes;
  attributes.prebuf = static_cast<std::uint32_t>(-1);
  attributes.minreq = buffer_bytes;
  attributes.fragsize = static_cast<std::uint32_t>(-1);
  latency_samples_ = static_cast<int>(attributes.tlength / kBytesPerSample);
  pa_stream_set_write_callback(stream_, &PulseOutput::on_write, this);
  pa_stream_set_underflow_callback(stream_, &PulseOutput::on_underflow, this);
  if (pa_stream_connect_playback(stream_, nullptr, &attributes, PA_STREAM_ADJUST_LATENCY, nullptr,
                                 nullptr) < 0) {
    why_not = std::string("PulseAudio: ") + pa_strerror(pa_context_errno(context_));
    return false;
  }
  while (true) {
    const pa_stream_state_t state = pa_stream_get_state(stream_);
    if (state == PA_STREAM_READY) break;
    if (!PA_STREAM_IS_GOOD(state) || pa_mainloop_iterate(loop_, 1, nullptr) < 0) {
      why_not = std::string("PulseAudio: ") + pa_strerror(pa_context_errno(context_));
      return false;
    }
  }
  thread_ = std::thread([this] { run(); });
  return true;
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
  // As SDL's own sound threads do: the server's requests must be answered in time.
  SDL_SetThreadPriority(SDL_THREAD_PRIORITY_TIME_CRITICAL);
  while (!quit_.load(std::memory_order_acquire)) {
    const bool corked = corked_wanted_.load(std::memory_order_acquire);
    if (corked != corked_) {
      corked_ = corked;
      if (pa_operation* op = pa_stream_cork(stream_, corked ? 1 : 0, nullptr, nullptr))
        pa_operation_unref(op);
    }
    if (pa_mainloop_iterate(loop_, 1, nullptr) < 0) break;  // the server has gone
  }
}

void PulseOutput::set_corked(bool corked) {
  corked_wanted_.store(corked, std::memory_order_release);
  if (thread_.joinable()) pa_mainloop_wakeup(loop_);
}

void PulseOutput::on_underflow(pa_stream*, void* self) {
  auto* out = static_cast<PulseOutput*>(self);
  if (out->started_.load(std::memory_order_acquire)) out->underflow_(out->fill_context_);
}

void PulseOutput::on_write(pa_stream* stream, std::size_t bytes, void* self) {
  auto* out = static_cast<PulseOutput*>(self);
  // Whole buffers where the server asks for them (a fill is a device buffer), else what it asks.
  while (bytes >= kBytesPerSample) {
    const std::size_t chunk = std::min(bytes, out->buffer_.size()) & ~std::size_t{1};
    if (out->started_.load(std::memory_order_acquire))
      out->fill_(out->fill_context_, out->buffer_.data(), static_cast<int>(chunk));
    else
      std::memset(out->buffer_.data(), 0, chunk);
    if (pa_stream_write(stream, out->buffer_.data(), chunk, nullptr, 0, PA_SEEK_RELATIVE) < 0) return;
    bytes -= chunk;
  }
}

}  // namespace quib::platform
