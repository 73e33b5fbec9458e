#pragma once
// The few parts of the AVI (RIFF) stream format that the lossless encoder needs: reading the
// encoded pictures back out of ffmpeg's AVI output as they come, and writing the same packets,
// some of them several times, into the stream that goes on to the muxer. A stream written to a
// pipe carries no index and no final sizes; the reader needs neither.
#include <cstdint>
#include <span>
#include <vector>

namespace quib::programs {

class AviReader {
 public:
  explicit AviReader(int fd) : fd_(fd) {}
  // Everything before the first packet: the headers, up to and with the 'movi' list's header.
  // Throws std::runtime_error when the stream is not such an AVI stream.
  std::vector<std::uint8_t> read_header();
  // The next video packet into `packet`; false at the end of the stream.
  bool next_packet(std::vector<std::uint8_t>& packet);

 private:
  int fd_ = -1;
};

// One video packet as a '00dc' chunk: id, size, data, a pad byte to an even length.
void write_avi_packet(int fd, std::span<const std::uint8_t> packet);

}  // namespace quib::programs
