/*
 * Starts from the largest signed 64-bit offset and lowers it, first to the process's own limit and
 * then to the file system's whole size, so that the error number belongs to the smallest bound.
 */
#include "programs/file_size_limit.h"

#include <sys/resource.h>
#include <sys/statvfs.h>

#include <cerrno>
#include <limits>

namespace quib::programs {

FileSizeLimit file_size_limit(const std::filesystem::path& folder) {
  FileSizeLimit limit{static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()),
                      EFBIG};  // off_t
  rlimit files{};
  if (::getrlimit(RLIMIT_FSIZE, &files) == 0 && files.rlim_cur != RLIM_INFINITY &&
      files.rlim_cur < limit.most_bytes)
    limit = {files.rlim_cur, EFBIG};
  struct statvfs file_system {};
  const std::filesystem::path where = folder.empty() ? "." : folder;
  if (::statvfs(where.c_str(), &file_system) == 0 && file_system.f_blocks > 0) {
    // f_blocks is the total, not what is free: 1000 blocks of 4096 bytes give 4,096,000.
    const auto size = static_cast<std::uint64_t>(file_system.f_blocks) * file_system.f_frsize;
    if (size < limit.most_bytes) limit = {size, ENOSPC};
  }
  return limit;
}

}  // namespace quib::programs
