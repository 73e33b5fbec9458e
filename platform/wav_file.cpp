#include "platform/wav_file.h"

#include <sndfile.h>

#include <fmt/format.h>
#include <stdexcept>

namespace quib::platform {

struct WavWriter::File {
  SNDFILE* handle = nullptr;
};

namespace {

[[noreturn]] void fail(const std::filesystem::path& path, std::string_view doing,
                       SNDFILE* handle) {
  throw std::runtime_error(
      fmt::format("cannot {} WAV file {}: {}", doing, path.string(), sf_strerror(handle)));
}

}  // namespace

WavWriter::WavWriter(const std::filesystem::path& path, int sample_rate_hz) : path_(path) {
  SF_INFO info{};
  info.samplerate = sample_rate_hz;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* handle = sf_open(path.c_str(), SFM_WRITE, &info);
  if (handle == nullptr) fail(path, "create", nullptr);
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
    fail(path_, "write", file_->handle);
}

void WavWriter::close() {
  if (file_ == nullptr) return;
  SNDFILE* handle = file_->handle;
  delete file_;
  file_ = nullptr;
  if (sf_close(handle) != 0) throw std::runtime_error("cannot complete WAV file " + path_.string());
}

void write_wav(const std::filesystem::path& path, std::span<const std::int16_t> samples,
               int sample_rate_hz) {
  WavWriter writer(path, sample_rate_hz);
  writer.write(samples);
  writer.close();
}

}  // namespace quib::platform
