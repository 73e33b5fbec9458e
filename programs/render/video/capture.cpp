#include "programs/render/video/capture.h"

#include <cstring>
#include <mutex>

#include "machine/time_base.h"
#include "programs/render/video/canvas.h"

namespace quib::programs {

std::int64_t VideoCapture::samples_between(std::int64_t from_cycle, std::int64_t to_cycle,
                                           int sample_rate_hz) {
  return machine::sample_of_cycle(to_cycle, sample_rate_hz) -
         machine::sample_of_cycle(from_cycle, sample_rate_hz);
}

// The memory of canvases that the capture and the encoder have let go of, shared with the
// canvases themselves, which come back here from whichever thread drops them last.
struct VideoCapture::Spares {
  std::mutex mutex;
  std::vector<std::unique_ptr<std::vector<std::uint8_t>>> canvases;
};

namespace {
// Canvases kept for reuse at most: the encoder hands one back for each one it is given.
constexpr std::size_t kMostSpares = 8;
}  // namespace

VideoCapture::VideoCapture(FrameTimes times, machine::PixelSize canvas,
                           std::unique_ptr<VideoEncoder> encoder)
    : times_(times),
      canvas_(canvas),
      encoder_(std::move(encoder)),
      spares_(std::make_shared<Spares>()) {}

std::shared_ptr<std::vector<std::uint8_t>> VideoCapture::blank_canvas() {
  std::unique_ptr<std::vector<std::uint8_t>> memory;
  {
    std::lock_guard lock(spares_->mutex);
    if (!spares_->canvases.empty()) {
      memory = std::move(spares_->canvases.back());
      spares_->canvases.pop_back();
    }
  }
  if (!memory) memory = std::make_unique<std::vector<std::uint8_t>>(canvas_bytes(canvas_));
  return {memory.release(), [spares = spares_](std::vector<std::uint8_t>* canvas) {
            std::unique_ptr<std::vector<std::uint8_t>> owned(canvas);
            std::lock_guard lock(spares->mutex);
            if (spares->canvases.size() < kMostSpares) spares->canvases.push_back(std::move(owned));
          }};
}

VideoCapture::Picture VideoCapture::picture_of(const machine::ScreenSource* screen) {
  if (screen == nullptr) {  // nothing attached yet: a black screen
    if (!picture_)
      picture_ = std::make_shared<const std::vector<std::uint8_t>>(canvas_bytes(canvas_), 0);
    return picture_;
  }
  const std::uint64_t version = screen->version();
  if (picture_ && picture_version_ == version) return picture_;
  picture_version_ = version;
  machine::ScreenPicture source = screen->picture();
  const bool same_size = picture_ && !picture_source_.rgb.empty() &&
                         source.width == picture_source_.width &&
                         source.height == picture_source_.height;
  // A change that leaves every pixel as it was (the same colour written again) is no new
  // picture for the encoder.
  if (same_size && source.rgb == picture_source_.rgb) return picture_;
  auto canvas = blank_canvas();
  if (same_size) {
    // Only the rows that changed are painted on a copy of the picture before.
    const std::size_t row_bytes = static_cast<std::size_t>(source.width) * 3;
    std::vector<bool> changed(static_cast<std::size_t>(source.height));
    for (std::size_t row = 0; row < changed.size(); ++row)
      changed[row] = std::memcmp(source.rgb.data() + row * row_bytes,
                                 picture_source_.rgb.data() + row * row_bytes, row_bytes) != 0;
    std::memcpy(canvas->data(), picture_->data(), canvas->size());
    paint_canvas(source, canvas_, *canvas, &changed);
  } else {
    paint_canvas(source, canvas_, *canvas);
  }
  picture_ = std::move(canvas);
  picture_source_ = std::move(source);
  return picture_;
}

void VideoCapture::emit(const Picture& picture) {
  if (picture == last_emitted_)
    encoder_->repeat_frame();
  else
    encoder_->new_frame(picture);
  last_emitted_ = picture;
  ++frames_written_;
}

void VideoCapture::advance(std::int64_t to_cycle, const machine::ScreenSource* screen) {
  // Frames sampled before the last move were taken by it, so those left fall in this one.
  while (times_.sample_cycle(next_sample_frame_) < to_cycle)
    due_.push_back({next_sample_frame_++, picture_of(screen)});
  while (!due_.empty() && times_.frame_cycle(due_.front().frame) < to_cycle) {
    emit(due_.front().picture);
    due_.pop_front();
  }
}

void VideoCapture::finish(std::int64_t end_cycle, const machine::ScreenPicture& held,
                          std::int64_t hold_cycles) {
  // Frames whose moment lies at or after the end are not part of the run.
  while (!due_.empty() && times_.frame_cycle(due_.front().frame) < end_cycle) {
    emit(due_.front().picture);
    due_.pop_front();
  }
  due_.clear();
  if (hold_cycles > 0) {
    auto canvas = blank_canvas();
    paint_canvas(held, canvas_, *canvas);
    Picture picture =
        last_emitted_ && *last_emitted_ == *canvas ? last_emitted_ : std::move(canvas);
    const std::int64_t frames = times_.frames_before(end_cycle + hold_cycles);
    while (frames_written_ < frames) emit(picture);
  }
  encoder_->finish();
}

}  // namespace quib::programs
