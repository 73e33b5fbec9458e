#include "programs/render/video/avi_stream.h"

#include <cstring>
#include <initializer_list>

#include "programs/render/video/wav_samples.h"

namespace quib::programs {

namespace {

// A stream that goes on past what its sizes can say: readers of a pipe take it to the end.
constexpr std::uint32_t kOpenEnded = 0xffffffff;

class Bytes {
 public:
  void id(const char* four) { bytes_.insert(bytes_.end(), four, four + 4); }
  void u32(std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8)
      bytes_.push_back(static_cast<std::uint8_t>(v >> shift));
  }
  void u8(std::uint32_t v) { bytes_.push_back(static_cast<std::uint8_t>(v)); }
  void u16(std::uint16_t v) {
    bytes_.push_back(static_cast<std::uint8_t>(v));
    bytes_.push_back(static_cast<std::uint8_t>(v >> 8));
  }
  void u32s(std::initializer_list<std::uint32_t> values) {
    for (const std::uint32_t v : values) u32(v);
  }
  // A chunk (or list) whose size is filled in by close().
  std::size_t open(const char* four) {
    id(four);
    u32(0);
    return bytes_.size();
  }
  void close(std::size_t start) {
    const auto size = static_cast<std::uint32_t>(bytes_.size() - start);
    for (int i = 0; i < 4; ++i) bytes_[start - 4 + i] = static_cast<std::uint8_t>(size >> (8 * i));
  }
  std::vector<std::uint8_t>& vector() { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace

std::uint32_t avi_picture_bytes(machine::PixelSize size, AviPixels pixels) {
  return static_cast<std::uint32_t>(size.width) * static_cast<std::uint32_t>(size.height) *
         (pixels == AviPixels::pal8 ? 1 : 3);
}

namespace {

constexpr auto kSoundBytesPerSample = static_cast<std::uint32_t>(kSoundSampleBytes);
constexpr std::uint16_t kPcmFormatTag = 1;  // a sound format: plain PCM

void add_picture_stream(Bytes& b, const AviStreams& streams) {
  const auto width = static_cast<std::uint32_t>(streams.size.width);
  const auto height = static_cast<std::uint32_t>(streams.size.height);
  const std::uint32_t picture_bytes = avi_picture_bytes(streams.size, streams.pixels);
  const bool indexed = streams.pixels == AviPixels::pal8;
  const std::size_t stream_list = b.open("LIST");
  b.id("strl");
  const std::size_t stream_header = b.open("strh");
  b.id("vids");
  b.u32(0);  // no codec: raw pictures
  // Flags, priority and language, initial frames, then the rate as scale / rate, start,
  // length, buffer size, quality, sample size, and the frame rectangle.
  b.u32s({0, 0, 0, static_cast<std::uint32_t>(streams.rate.per_second_den),
          static_cast<std::uint32_t>(streams.rate.per_second_num), 0, kOpenEnded, picture_bytes,
          kOpenEnded, 0});
  b.u16(0);
  b.u16(0);
  b.u16(static_cast<std::uint16_t>(width));
  b.u16(static_cast<std::uint16_t>(height));
  b.close(stream_header);
  const std::size_t format = b.open("strf");
  // The picture's format: a negative height says that its rows run top to bottom. Then no
  // compression, the picture's size, two resolutions, the colours used and the important ones,
  // and for indices their starting palette (B, G, R and a zero each).
  b.u32s({40, width, static_cast<std::uint32_t>(-static_cast<std::int32_t>(height))});
  b.u16(1);                                             // planes
  b.u16(static_cast<std::uint16_t>(indexed ? 8 : 24));  // bits a pixel
  b.u32s({0, picture_bytes, 0, 0, indexed ? std::uint32_t{kPaletteSlots} : 0, 0});
  if (indexed)
    for (int slot = 0; slot < kPaletteSlots; ++slot) b.u32(0);
  b.close(format);
  b.close(stream_list);
}

void add_sound_stream(Bytes& b, const AviStreams& streams) {
  const auto rate = static_cast<std::uint32_t>(streams.sound_rate_hz);
  const std::size_t stream_list = b.open("LIST");
  b.id("strl");
  const std::size_t stream_header = b.open("strh");
  b.id("auds");
  b.u32(0);
  // As the pictures' (the rate in blocks of one sample), then an empty rectangle.
  b.u32s({0, 0, 0, kSoundBytesPerSample, rate * kSoundBytesPerSample, 0, kOpenEnded, 0, kOpenEnded,
          kSoundBytesPerSample});
  b.u32s({0, 0});
  b.close(stream_header);
  const std::size_t format = b.open("strf");
  // PCM: the format, channels, samples and bytes a second, bytes a block and bits a sample.
  b.u16(kPcmFormatTag);
  b.u16(1);
  b.u32s({rate, rate * kSoundBytesPerSample});
  b.u16(static_cast<std::uint16_t>(kSoundBytesPerSample));
  b.u16(static_cast<std::uint16_t>(8 * kSoundBytesPerSample));
  b.close(format);
  b.close(stream_list);
}

}  // namespace

std::vector<std::uint8_t> avi_stream_header(const AviStreams& streams) {
  const auto width = static_cast<std::uint32_t>(streams.size.width);
  const auto height = static_cast<std::uint32_t>(streams.size.height);
  const std::uint32_t stream_count = streams.sound_rate_hz > 0 ? 2 : 1;
  Bytes b;
  b.id("RIFF");
  b.u32(kOpenEnded);
  b.id("AVI ");
  const std::size_t headers = b.open("LIST");
  b.id("hdrl");
  const std::size_t main_header = b.open("avih");
  // Microseconds a frame (for show only: the stream's own rate below is exact), then the
  // largest data rate, padding, flags, frame count, initial frames, streams, buffer size,
  // width, height and four reserved words.
  const auto frame_us = static_cast<std::uint32_t>(streams.rate.per_second_den * 1000000 /
                                                   streams.rate.per_second_num);
  b.u32s({frame_us, 0, 0, 0, 0, 0, stream_count, avi_picture_bytes(streams.size, streams.pixels),
          width, height, 0, 0, 0, 0});
  b.close(main_header);
  add_picture_stream(b, streams);
  if (streams.sound_rate_hz > 0) add_sound_stream(b, streams);
  b.close(headers);
  b.id("LIST");
  b.u32(kOpenEnded);
  b.id("movi");
  return std::move(b.vector());
}

std::vector<std::uint8_t> avi_frame_chunk_header(std::uint32_t data_bytes) {
  Bytes b;
  b.id("00dc");
  b.u32(data_bytes);
  return std::move(b.vector());
}

std::vector<std::uint8_t> avi_sound_chunk_header(std::uint32_t data_bytes) {
  Bytes b;
  b.id("01wb");
  b.u32(data_bytes);
  return std::move(b.vector());
}

std::vector<std::uint8_t> avi_palette_chunk(const Palette& palette) {
  Bytes b;
  const std::size_t chunk = b.open("00pc");
  // The first slot, the number of slots (0 for all 256) and the flags, then R, G, B and a
  // zero for each slot.
  b.u16(0);
  b.u16(0);
  for (const std::uint32_t colour : palette) {
    b.u8(colour >> 16);
    b.u8(colour >> 8);
    b.u8(colour);
    b.u8(0);
  }
  b.close(chunk);
  return std::move(b.vector());
}

}  // namespace quib::programs
