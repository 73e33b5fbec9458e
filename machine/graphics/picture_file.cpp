// Picture files in the memory-image format: a 7-byte header (tag, segment, offset, length,
// little-endian) and the data bytes, copied straight into memory.
#include "machine/graphics/picture_file.h"

#include <algorithm>
#include <cstring>

#include "machine/run_time_error.h"

namespace quib::machine::graphics {

namespace {

// Characters that a file name may not hold: controls, quotes, the separators of the command
// line and the wildcards.
bool forbidden_in_name(unsigned char c) {
  return c < 0x20 || std::strchr("\"+,:;<=>[]|*?", c) != nullptr;
}

void check_name(std::string_view name) {
  if (name.empty()) throw RunTimeError(error::kBadFileNameOrNumber);
  for (const char c : name)
    if (forbidden_in_name(static_cast<unsigned char>(c))) throw RunTimeError(error::kBadFileName);
}

int open_error(OpenFailure failure) {
  switch (failure) {
    case OpenFailure::not_found: return error::kFileNotFound;
    case OpenFailure::path_not_found: return error::kPathNotFound;
    case OpenFailure::access_denied: return error::kPathFileAccessError;
    case OpenFailure::locked: return error::kPermissionDenied;
  }
  return error::kFileNotFound;
}

std::uint16_t word_at(const std::vector<std::uint8_t>& bytes, std::size_t at) {
  return static_cast<std::uint16_t>(bytes[at] | (bytes[at + 1] << 8));
}

}  // namespace

void select_memory_segment(Machine& m, std::uint16_t segment) {
  m.graphics.memory_segment = segment;
}

void load_memory_image(Machine& m, std::string_view name, std::optional<std::uint16_t> offset) {
  check_name(name);
  OpenResult opened = m.host.open_for_reading(name);
  if (!opened.file) throw RunTimeError(open_error(opened.failure));
  const auto header = opened.file->read(kMemoryImageHeaderBytes);
  if (header.failed || header.bytes.size() < kMemoryImageHeaderBytes)
    throw RunTimeError(error::kBadFileMode);
  const std::uint16_t segment = offset ? m.graphics.memory_segment : word_at(header.bytes, 1);
  const std::uint16_t start = offset ? *offset : word_at(header.bytes, 3);
  const std::uint16_t length = word_at(header.bytes, 5);

  const auto data = opened.file->read(length);
  opened.file.reset();  // closed before the outcome is known, as the system does it
  // The bytes land from the destination on; whatever would run past the end of the segment
  // stays out of our memory.
  const std::span<std::uint8_t> memory = m.video.segment(segment);
  const std::size_t room = memory.size() - start;
  const std::size_t kept = std::min(data.bytes.size(), room);
  std::copy_n(data.bytes.begin(), kept, memory.begin() + start);
  if (kept > 0) ++m.video.version;
  if (data.failed || data.bytes.size() < length) throw RunTimeError(error::kBadFileMode);
}

}  // namespace quib::machine::graphics
