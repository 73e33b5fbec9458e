/*
 * Opens a sound file through libsndfile, accepts one sample layout only, and hands its samples out
 * in order as bytes, with left_ counting down to the end.
 */
#include "programs/render/video/wav_samples.h"

#include <algorithm>
#include <stdexcept>

namespace quib::programs {

WavSamples::WavSamples(const std::filesystem::path& path, int sample_rate_hz) {
  const auto fail = [&](const std::string& why) {
    throw std::runtime_error("the video's sound " + path.string() + " " + why);
  };
  // libsndfile expects a zeroed format when it opens a file for reading.
  SF_INFO info{};
  file_.reset(sf_open(path.c_str(), SFM_READ, &info));
  if (!file_) fail(std::string("cannot be read: ") + sf_strerror(nullptr));
  const int major = info.format & SF_FORMAT_TYPEMASK;
  if ((major != SF_FORMAT_WAV && major != SF_FORMAT_RF64) ||
      (info.format & SF_FORMAT_SUBMASK) != SF_FORMAT_PCM_16 || info.channels != 1 ||
      info.samplerate != sample_rate_hz)
    fail("is not 16-bit mono at the video's sample rate");
  // A frame holds one sample per channel, so in mono frames and samples are the same number.
  left_ = info.frames;
}

std::int64_t WavSamples::read(std::int64_t samples, std::vector<std::uint8_t>& bytes) {
  const std::int64_t wanted = std::min(left_, samples);
  block_.resize(static_cast<std::size_t>(wanted));
  // `wanted` never exceeds what the file declared, so a short read is a failure and not the end.
  if (sf_read_short(file_.get(), block_.data(), wanted) != wanted)
    throw std::runtime_error("the video's sound could not be read");
  const std::size_t at = bytes.size();
  bytes.resize(at + block_.size() * kSoundSampleBytes);
  std::uint8_t* out = bytes.data() + at;
  for (const short sample : block_) {
    // Unsigned, so that the shift is plain: -2 becomes 0xfffe and goes out as fe, ff.
    const auto word = static_cast<std::uint16_t>(sample);
    *out++ = static_cast<std::uint8_t>(word & 0xff);
    *out++ = static_cast<std::uint8_t>(word >> 8);
  }
  left_ -= wanted;
  return wanted;
}

}  // namespace quib::programs
