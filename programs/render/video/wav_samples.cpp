#include "programs/render/video/wav_samples.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace quib::programs {

namespace {

constexpr std::uint16_t kExtensibleTag = 0xfffe;
constexpr std::uint32_t kPlainFormatBytes = 16;
constexpr std::uint32_t kExtensibleFormatBytes = 40;
constexpr std::uint32_t kSizeElsewhere = 0xffffffff;  // an RF64 file's 32-bit sizes

std::uint32_t u32_at(const char* bytes) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(bytes[i]);
  return v;
}
std::uint16_t u16_at(const char* bytes) {
  return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[0]) |
                                    static_cast<unsigned char>(bytes[1]) << 8);
}

}  // namespace

WavSamples::WavSamples(const std::filesystem::path& path, int sample_rate_hz)
    : file_(path, std::ios::binary) {
  const auto fail = [&](const char* why) {
    throw std::runtime_error("the video's sound " + path.string() + " " + why);
  };
  char riff[12];
  if (!file_.read(riff, sizeof riff) ||
      (std::memcmp(riff, "RIFF", 4) != 0 && std::memcmp(riff, "RF64", 4) != 0) ||
      std::memcmp(riff + 8, "WAVE", 4) != 0)
    fail("is no WAV file");
  // The chunks up to the data. An RF64 file gives the data's size elsewhere; its data runs to
  // the end of the file.
  bool format_seen = false;
  for (char chunk[8]; file_.read(chunk, sizeof chunk);) {
    const std::uint32_t size = u32_at(chunk + 4);
    if (std::memcmp(chunk, "data", 4) == 0) {
      if (!format_seen) fail("has its data before its format");
      const auto start = file_.tellg();
      file_.seekg(0, std::ios::end);
      data_left_bytes_ = static_cast<std::uint64_t>(file_.tellg() - start);
      if (size != kSizeElsewhere)
        data_left_bytes_ = std::min<std::uint64_t>(data_left_bytes_, size);
      file_.seekg(start);
      return;
    }
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      // An RF64 file's format is the extensible one, whose tag sits in its subformat.
      char format[kExtensibleFormatBytes] = {};
      const std::uint32_t kept = std::min<std::uint32_t>(size, sizeof format);
      if (size < kPlainFormatBytes || !file_.read(format, kept)) fail("has no format");
      const std::uint16_t tag = u16_at(format) == kExtensibleTag && kept == sizeof format
                                    ? u16_at(format + 24)
                                    : u16_at(format);
      if (tag != kPcmFormatTag || u16_at(format + 2) != 1 ||
          u32_at(format + 4) != static_cast<std::uint32_t>(sample_rate_hz) ||
          u16_at(format + 14) != 8 * kSoundSampleBytes)
        fail("is not 16-bit mono at the video's sample rate");
      format_seen = true;
      file_.seekg(size - kept + (size & 1), std::ios::cur);
    } else {
      file_.seekg(size + (size & 1), std::ios::cur);
    }
  }
  fail("has no data");
}

std::int64_t WavSamples::read(std::int64_t samples, std::vector<std::uint8_t>& bytes) {
  const std::uint64_t wanted =
      std::min<std::uint64_t>(data_left_bytes_,
                              static_cast<std::uint64_t>(samples) * kSoundSampleBytes) &
      ~std::uint64_t{1};
  const std::size_t at = bytes.size();
  bytes.resize(at + wanted);
  if (!file_.read(reinterpret_cast<char*>(bytes.data() + at), static_cast<std::streamsize>(wanted)))
    throw std::runtime_error("the video's sound could not be read");
  data_left_bytes_ -= wanted;
  return static_cast<std::int64_t>(wanted / kSoundSampleBytes);
}

}  // namespace quib::programs
