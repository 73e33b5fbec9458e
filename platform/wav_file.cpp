#include "platform/wav_file.h"

#include <sndfile.h>

#include <fmt/format.h>
#include <stdexcept>
#include <string>

namespace quib::platform {

struct WavWriter::File {
  SNDFILE* handle = nullptr;
};

namespace {

// The library's text for a failure of the system already says "System error : " before the
// system's own words (and a full stop after them); the caller says what failed.
std::string reason_of(std::string text) {
  constexpr std::string_view kSystemError = "System error : ";
  if (text.rfind(kSystemError, 0) == 0) {
    text.erase(0, kSystemError.size());
    if (!text.empty() && text.back() == '.') text.pop_back();
  }
  return text;
}

[[noreturn]] void fail(const std::filesystem::path& path, std::string_view doing,
                       std::string reason) {
  throw std::runtime_error(
      fmt::format("cannot {} WAV file {}: {}", doing, path.string(), reason_of(std::move(reason))));
}

}  // namespace

WavWriter::WavWriter(const std::filesystem::path& path, int sample_rate_hz) : path_(path) {
  SF_INFO info{};
  info.samplerate = sample_rate_hz;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* handle = sf_open(path.c_str(), SFM_WRITE, &info);
  if (handle == nullptr) fail(path, "create", sf_strerror(nullptr));
  file_ = new File{handle};
}

WavWriter::~WavWriter() {
  if (file_ != nullptr) sf_close(file_->handle);
  delete file_;
}

void WavWriter::write(std::span<const std::int16_t> samples) {
  if (file_ == nullptr) throw std::runtime_error("WAV file " + path_.string() + " is closed");
  const auto count = static_cast<sf_count_t>(samples.size());
  if (sf_write_short(file_->handle, samples.data(), count) != count)
    fail(path_, "write", sf_strerror(file_->handle));
}

void WavWriter::close() {
  if (file_ == nullptr) return;
  SNDFILE* handle = file_->handle;
  delete file_;
  file_ = nullptr;
  if (const int error = sf_close(handle); error != 0)
    fail(path_, "complete", sf_error_number(error));
}

void write_wav(const std::filesystem::path& path, std::span<const std::int16_t> samples,
               int sample_rate_hz) {
  WavWriter writer(path, sample_rate_hz);
  writer.write(samples);
  writer.close();
}

}  // namespace quib::platform
