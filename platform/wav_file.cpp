#include "platform/wav_file.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fmt/format.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace quib::platform {

struct WavWriter::File {
  SNDFILE* handle = nullptr;
};

namespace {

constexpr std::uint64_t kSampleBytes = 2;
// What libsndfile writes before the data of 16-bit mono PCM: RIFF, fmt and data headers; RF64
// adds its ds64 chunk and the extensible form of fmt.
constexpr std::uint64_t kWavHeaderBytes = 44;
constexpr std::uint64_t kRf64HeaderBytes = 104;
// Samples a step when a WAV file is copied into an RF64 one.
constexpr sf_count_t kCopySamples = 1 << 20;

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

SF_INFO format_of(int sample_rate_hz, WavContainer container) {
  SF_INFO info{};
  info.samplerate = sample_rate_hz;
  info.channels = 1;
  info.format =
      (container == WavContainer::wav ? SF_FORMAT_WAV : SF_FORMAT_RF64) | SF_FORMAT_PCM_16;
  return info;
}

}  // namespace

std::uint64_t wav_file_bytes(std::uint64_t samples, std::uint64_t wav_most_data_bytes) {
  const std::uint64_t data = samples * kSampleBytes;
  return data + (container_for(data, wav_most_data_bytes) == WavContainer::wav ? kWavHeaderBytes
                                                                               : kRf64HeaderBytes);
}

WavWriter::WavWriter(const std::filesystem::path& path, int sample_rate_hz,
                     std::uint64_t wav_most_data_bytes)
    : path_(path), sample_rate_hz_(sample_rate_hz), wav_most_data_bytes_(wav_most_data_bytes) {
  SF_INFO info = format_of(sample_rate_hz, WavContainer::wav);
  SNDFILE* handle = sf_open(path.c_str(), SFM_WRITE, &info);
  if (handle == nullptr) fail(path, "create", sf_strerror(nullptr));
  file_ = new File{handle};
}

WavWriter::~WavWriter() {
  if (file_ != nullptr && file_->handle != nullptr) sf_close(file_->handle);
  delete file_;
}

void WavWriter::write(std::span<const std::int16_t> samples) {
  if (file_ == nullptr) throw std::runtime_error("WAV file " + path_.string() + " is closed");
  const std::uint64_t after = data_bytes_ + samples.size() * kSampleBytes;
  if (container_ == WavContainer::wav &&
      container_for(after, wav_most_data_bytes_) == WavContainer::rf64)
    become_rf64();
  const auto count = static_cast<sf_count_t>(samples.size());
  if (sf_write_short(file_->handle, samples.data(), count) != count)
    fail(path_, "write", sf_strerror(file_->handle));
  data_bytes_ = after;
}

// The WAV file so far is completed (its sizes are still right), and a new file made in its
// place, under its name, with the RF64 header and a copy of its samples; the old one's data is
// read through a descriptor kept open after its name has gone to the new one.
void WavWriter::become_rf64() {
  SNDFILE* wav = file_->handle;
  file_->handle = nullptr;
  if (const int error = sf_close(wav); error != 0) fail(path_, "complete", sf_error_number(error));
  const int old_fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
  if (old_fd < 0) fail(path_, "write", std::strerror(errno));
  struct stat old_status {};
  if (::fstat(old_fd, &old_status) != 0) {
    const int saved = errno;
    ::close(old_fd);
    fail(path_, "write", std::strerror(saved));
  }
  // A device written straight into cannot be put anew under its name.
  if (!S_ISREG(old_status.st_mode)) {
    ::close(old_fd);
    fail(path_, "write",
         "the sound passes the 4 GiB of a WAV file, and only a regular file can become RF64");
  }
  if (::unlink(path_.c_str()) != 0) {
    const int saved = errno;
    ::close(old_fd);
    fail(path_, "write", std::strerror(saved));
  }
  SF_INFO old_info{};
  SNDFILE* old = sf_open_fd(old_fd, SFM_READ, &old_info, SF_TRUE);
  if (old == nullptr) fail(path_, "write", sf_strerror(nullptr));
  // Made anew, never followed: the name was ours a moment ago.
  const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                        old_status.st_mode & 07777);
  if (fd < 0) {
    const int saved = errno;
    sf_close(old);
    fail(path_, "write", std::strerror(saved));
  }
  SF_INFO info = format_of(sample_rate_hz_, WavContainer::rf64);
  file_->handle = sf_open_fd(fd, SFM_WRITE, &info, SF_TRUE);
  if (file_->handle == nullptr) {
    ::close(fd);
    sf_close(old);
    fail(path_, "write", sf_strerror(nullptr));
  }
  container_ = WavContainer::rf64;
  std::vector<std::int16_t> block(static_cast<std::size_t>(kCopySamples));
  for (;;) {
    const sf_count_t got = sf_read_short(old, block.data(), kCopySamples);
    if (got <= 0) break;
    if (sf_write_short(file_->handle, block.data(), got) != got) {
      const std::string reason = sf_strerror(file_->handle);
      sf_close(old);
      fail(path_, "write", reason);
    }
  }
  const int read_error = sf_error(old);
  sf_close(old);
  if (read_error != 0) fail(path_, "write", sf_error_number(read_error));
}

void WavWriter::close() {
  if (file_ == nullptr) return;
  SNDFILE* handle = file_->handle;
  delete file_;
  file_ = nullptr;
  if (handle == nullptr) return;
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
