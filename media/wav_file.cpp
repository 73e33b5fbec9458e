#include "media/wav_file.h"

#include <fcntl.h>
#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "media/output_file.h"

namespace quib::media {

struct WavWriter::File {
  SNDFILE* handle = nullptr;
  int descriptor = -1;
  bool owned = false;  // closed by the writer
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

std::string name_of(const WavTarget& target) {
  return target.shown_as.empty() ? target.path.string() : target.shown_as;
}

[[noreturn]] void fail(const WavTarget& target, std::string_view doing, std::string reason) {
  reason = reason_of(std::move(reason));
  if (target.scratch_for_output)
    throw std::runtime_error(fmt::format("cannot write {}: {}", name_of(target), reason));
  throw std::runtime_error(
      fmt::format("cannot {} WAV file {}: {}", doing, name_of(target), reason));
}

SF_INFO format_of(int sample_rate_hz, WavContainer container) {
  SF_INFO info{};
  info.samplerate = sample_rate_hz;
  info.channels = 1;
  info.format =
      (container == WavContainer::wav ? SF_FORMAT_WAV : SF_FORMAT_RF64) | SF_FORMAT_PCM_16;
  return info;
}

int open_for_writing(const WavTarget& target) {
  const int fd = ::open(target.path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) fail(target, "create", std::strerror(errno));
  return fd;
}

}  // namespace

std::uint64_t wav_file_bytes(std::uint64_t samples, std::uint64_t wav_most_data_bytes) {
  const std::uint64_t data = samples * kSampleBytes;
  return data + (container_for(data, wav_most_data_bytes) == WavContainer::wav ? kWavHeaderBytes
                                                                               : kRf64HeaderBytes);
}

WavWriter::WavWriter(const std::filesystem::path& path, int sample_rate_hz,
                     std::uint64_t wav_most_data_bytes)
    : WavWriter(WavTarget{path}, sample_rate_hz, wav_most_data_bytes) {}

WavWriter::WavWriter(const WavTarget& target, int sample_rate_hz, std::uint64_t wav_most_data_bytes)
    : WavWriter(target.descriptor >= 0 ? target.descriptor : open_for_writing(target),
                target.descriptor < 0, target, sample_rate_hz, wav_most_data_bytes) {}

WavWriter::WavWriter(int descriptor, bool owned, const WavTarget& target, int sample_rate_hz,
                     std::uint64_t wav_most_data_bytes)
    : target_(target), sample_rate_hz_(sample_rate_hz), wav_most_data_bytes_(wav_most_data_bytes) {
  file_ = new File{nullptr, descriptor, owned};
  SF_INFO info = format_of(sample_rate_hz, WavContainer::wav);
  file_->handle = sf_open_fd(descriptor, SFM_WRITE, &info, SF_FALSE);
  if (file_->handle == nullptr) {
    const std::string reason = sf_strerror(nullptr);
    release();
    fail(target_, "create", reason);
  }
  // The RF64 file that may take this one's place is noted for removal at a signal's end before
  // it can exist; it is made only under this name, and never followed.
  const std::filesystem::path& path = target_.path;
  rf64_path_ = path.parent_path() / temporary_name_for(path.filename().string(), ".rf64");
  rf64_removal_ = RemovedAtEnd(rf64_path_, RemovedAtEnd::Kind::file);
}

WavWriter::~WavWriter() { release(); }

void WavWriter::release() {
  if (file_ == nullptr) return;
  if (file_->handle != nullptr) sf_close(file_->handle);
  if (file_->owned) ::close(file_->descriptor);
  delete file_;
  file_ = nullptr;
}

void WavWriter::write(std::span<const std::int16_t> samples) {
  if (file_ == nullptr) throw std::runtime_error("WAV file " + name_of(target_) + " is closed");
  const std::uint64_t after = data_bytes_ + samples.size() * kSampleBytes;
  if (container_ == WavContainer::wav &&
      container_for(after, wav_most_data_bytes_) == WavContainer::rf64)
    become_rf64();
  const auto count = static_cast<sf_count_t>(samples.size());
  if (sf_write_short(file_->handle, samples.data(), count) != count)
    fail(target_, "write", sf_strerror(file_->handle));
  data_bytes_ = after;
}

// The WAV file so far is completed (its sizes are still right) and read back into a new file
// with the RF64 header, which is then renamed over it. The new file takes the writer's
// descriptor (the one its owner holds, too), and the old one is read through a copy of that
// descriptor closed after the copy: once the new file has its name, no descriptor keeps the
// old one's space, and the writer holds no more descriptors than before. No moment passes with
// neither file under the name.
void WavWriter::become_rf64() {
  SNDFILE* wav = file_->handle;
  file_->handle = nullptr;
  if (const int error = sf_close(wav); error != 0)
    fail(target_, "complete", sf_error_number(error));
  struct stat old_status {};
  if (::fstat(file_->descriptor, &old_status) != 0) fail(target_, "write", std::strerror(errno));
  // A device written straight into cannot be put anew under its name.
  if (!S_ISREG(old_status.st_mode))
    fail(target_, "write",
         "the sound passes the 4 GiB of a WAV file, and only a regular file can become RF64");
  const int old_fd = ::fcntl(file_->descriptor, F_DUPFD_CLOEXEC, 0);
  if (old_fd < 0) fail(target_, "write", std::strerror(errno));
  // Made, and later renamed, as steps that an end on a signal waits for: it never comes to be
  // after the end has removed what it removes.
  int fd = -1;
  int open_error = 0;
  {
    const EndWaitsForStep step;
    if (step.may_go()) {
      fd = ::open(rf64_path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
      open_error = errno;
    }
  }
  if (fd < 0) {
    ::close(old_fd);
    fail(target_, "write", open_error != 0 ? std::strerror(open_error) : "the program is ending");
  }
  // From here on a failure removes the new file.
  const auto fail_rf64 = [&](SNDFILE* old, std::string reason) {
    if (old != nullptr) sf_close(old);
    ::close(old_fd);
    ::unlink(rf64_path_.c_str());
    fail(target_, "write", std::move(reason));
  };
  // The old file's permissions, and its owner where we may give it.
  static_cast<void>(::fchown(fd, old_status.st_uid, old_status.st_gid));
  ::fchmod(fd, old_status.st_mode & 07777);
  if (::dup3(fd, file_->descriptor, O_CLOEXEC) < 0) {
    const int saved = errno;
    ::close(fd);
    fail_rf64(nullptr, std::strerror(saved));
  }
  ::close(fd);
  SF_INFO info = format_of(sample_rate_hz_, WavContainer::rf64);
  SNDFILE* rf64 = sf_open_fd(file_->descriptor, SFM_WRITE, &info, SF_FALSE);
  if (rf64 == nullptr) fail_rf64(nullptr, sf_strerror(nullptr));
  file_->handle = rf64;
  container_ = WavContainer::rf64;
  // The library reads a file from where its descriptor stands.
  if (::lseek(old_fd, 0, SEEK_SET) != 0) fail_rf64(nullptr, std::strerror(errno));
  SF_INFO old_info{};
  SNDFILE* old = sf_open_fd(old_fd, SFM_READ, &old_info, SF_FALSE);
  if (old == nullptr) fail_rf64(nullptr, sf_strerror(nullptr));
  std::vector<std::int16_t> block(static_cast<std::size_t>(kCopySamples));
  for (;;) {
    const sf_count_t got = sf_read_short(old, block.data(), kCopySamples);
    if (got <= 0) break;
    if (sf_write_short(rf64, block.data(), got) != got) fail_rf64(old, sf_strerror(rf64));
  }
  if (const int read_error = sf_error(old); read_error != 0)
    fail_rf64(old, sf_error_number(read_error));
  sf_close(old);
  ::close(old_fd);
  const EndWaitsForStep step;
  if (!step.may_go() || ::rename(rf64_path_.c_str(), target_.path.c_str()) != 0) {
    const int saved = step.may_go() ? errno : 0;
    ::unlink(rf64_path_.c_str());
    fail(target_, "write", saved != 0 ? std::strerror(saved) : "the program is ending");
  }
  rf64_removal_.release();
}

void WavWriter::close() {
  if (file_ == nullptr) return;
  SNDFILE* handle = file_->handle;
  file_->handle = nullptr;
  const int error = handle != nullptr ? sf_close(handle) : 0;
  release();
  if (error != 0) fail(target_, "complete", sf_error_number(error));
}

void write_wav(const std::filesystem::path& path, std::span<const std::int16_t> samples,
               int sample_rate_hz) {
  WavWriter writer(path, sample_rate_hz);
  writer.write(samples);
  writer.close();
}

}  // namespace quib::media
