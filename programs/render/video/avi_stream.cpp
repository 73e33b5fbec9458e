#include "programs/render/video/avi_stream.h"

#include <cstring>
#include <initializer_list>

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

std::vector<std::uint8_t> avi_stream_header(machine::PixelSize size, FrameRate rate) {
  const auto width = static_cast<std::uint32_t>(size.width);
  const auto height = static_cast<std::uint32_t>(size.height);
  const std::uint32_t picture_bytes = width * height * 3;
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
  const auto frame_us =
      static_cast<std::uint32_t>(rate.per_second_den * 1000000 / rate.per_second_num);
  b.u32s({frame_us, 0, 0, 0, 0, 0, 1, picture_bytes, width, height, 0, 0, 0, 0});
  b.close(main_header);
  const std::size_t stream_list = b.open("LIST");
  b.id("strl");
  const std::size_t stream_header = b.open("strh");
  b.id("vids");
  b.u32(0);  // no codec: raw pictures
  // Flags, priority and language, initial frames, then the rate as scale / rate, start,
  // length, buffer size, quality, sample size, and the frame rectangle.
  b.u32s({0, 0, 0, static_cast<std::uint32_t>(rate.per_second_den),
          static_cast<std::uint32_t>(rate.per_second_num), 0, kOpenEnded, picture_bytes, kOpenEnded,
          0});
  b.u16(0);
  b.u16(0);
  b.u16(static_cast<std::uint16_t>(width));
  b.u16(static_cast<std::uint16_t>(height));
  b.close(stream_header);
  const std::size_t format = b.open("strf");
  // The picture's format: a negative height says that its rows run top to bottom.
  b.u32s({40, width, static_cast<std::uint32_t>(-static_cast<std::int32_t>(height))});
  b.u16(1);   // planes
  b.u16(24);  // bits a pixel
  b.u32s({0, picture_bytes, 0, 0, 0, 0});
  b.close(format);
  b.close(stream_list);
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

}  // namespace quib::programs
