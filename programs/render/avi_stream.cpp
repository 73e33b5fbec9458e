/*
 * Splits an AVI stream into its header bytes and its video packets, and writes packets back out as
 * chunks. read_header has to run first: it leaves the descriptor just behind the 'movi' list's
 * type, where next_packet expects a chunk header. The reader only moves forwards and keeps no
 * state but the descriptor, so a pipe will do.
 */
#include "programs/render/avi_stream.h"

#include <cstring>
#include <stdexcept>

#include "platform/child_process.h"

namespace quib::programs {

namespace {

constexpr std::size_t kChunkHeaderBytes = 8;  // four-character id, 32-bit little-endian size

// Built byte by byte, whatever the host's byte order: 10 01 00 00 in hex gives 0x110, or 272.
std::uint32_t little_endian(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

bool is_id(const std::uint8_t* p, const char* id) { return std::memcmp(p, id, 4) == 0; }

void read_or_fail(int fd, std::uint8_t* out, std::size_t count) {
  if (!platform::read_exactly(fd, out, count))
    throw std::runtime_error("the encoder's output ended before its first picture");
}

}  // namespace

std::vector<std::uint8_t> AviReader::read_header() {
  // 'RIFF', a 32-bit size that is not looked at, and the form type 'AVI '.
  std::vector<std::uint8_t> header(12);
  read_or_fail(fd_, header.data(), header.size());
  if (!is_id(header.data(), "RIFF") || !is_id(header.data() + 8, "AVI "))
    throw std::runtime_error("the encoder's output is not an AVI stream");
  // Chunks and lists at the top level, kept whole, until the list of packets begins.
  while (true) {
    // An offset rather than a pointer, because each resize may move the buffer.
    const std::size_t at = header.size();
    header.resize(at + kChunkHeaderBytes);
    read_or_fail(fd_, header.data() + at, kChunkHeaderBytes);
    const std::uint32_t size = little_endian(header.data() + at + 4);
    if (is_id(header.data() + at, "LIST")) {
      header.resize(at + kChunkHeaderBytes + 4);
      read_or_fail(fd_, header.data() + at + kChunkHeaderBytes, 4);
      if (is_id(header.data() + at + kChunkHeaderBytes, "movi")) return header;
      // The size counts the four type bytes already read but not the pad byte: a size of 21 leaves
      // 17 bytes and one pad, 18.
      const std::size_t rest = size - 4 + (size & 1);
      header.resize(header.size() + rest);
      read_or_fail(fd_, header.data() + header.size() - rest, rest);
    } else {
      const std::size_t rest = size + (size & 1);
      header.resize(header.size() + rest);
      read_or_fail(fd_, header.data() + at + kChunkHeaderBytes, rest);
    }
  }
}

bool AviReader::next_packet(std::vector<std::uint8_t>& packet) {
  std::uint8_t chunk[kChunkHeaderBytes];
  while (platform::read_exactly(fd_, chunk, sizeof chunk)) {
    const std::uint32_t size = little_endian(chunk + 4);
    // A list's own header (or a further RIFF part of a long stream): its chunks follow.
    if (is_id(chunk, "LIST") || is_id(chunk, "RIFF")) {
      std::uint8_t kind[4];
      read_or_fail(fd_, kind, sizeof kind);
      continue;
    }
    // The pad byte is read too, so that the next header starts in the right place, and then cut
    // off: a size of 5 reads 6 and keeps 5.
    const std::size_t padded = size + (size & 1);
    packet.resize(padded);
    if (padded > 0 && !platform::read_exactly(fd_, packet.data(), padded))
      throw std::runtime_error("the encoder's output ended inside a chunk");
    packet.resize(size);
    // Stream 0's pictures; index chunks, padding and anything else are not carried on.
    if (is_id(chunk, "00dc") || is_id(chunk, "00db")) return true;
  }
  return false;
}

void write_avi_packet(int fd, std::span<const std::uint8_t> packet) {
  const auto size = static_cast<std::uint32_t>(packet.size());
  const std::uint8_t header[kChunkHeaderBytes] = {
      '0', '0', 'd', 'c', static_cast<std::uint8_t>(size), static_cast<std::uint8_t>(size >> 8),
      static_cast<std::uint8_t>(size >> 16), static_cast<std::uint8_t>(size >> 24)};
  platform::write_all(fd, header);
  platform::write_all(fd, packet);
  // The pad byte is not counted in the size written above.
  if (size & 1) {
    const std::uint8_t pad[1] = {0};
    platform::write_all(fd, pad);
  }
}

}  // namespace quib::programs
