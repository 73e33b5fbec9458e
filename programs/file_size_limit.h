#pragma once
// How large a file may grow in a folder: within what the file offset can say, the process's
// limit on file sizes (ulimit -f) and the size of the file system itself. A long render checks
// its length against it before it writes, rather than filling a disk it can never fit on.
#include <cstdint>
#include <filesystem>

namespace quib::programs {

struct FileSizeLimit {
  std::uint64_t most_bytes = 0;
  // The failure that a write past it would meet: EFBIG for a limit on files, ENOSPC for the
  // size of the file system.
  int error_number = 0;
};

FileSizeLimit file_size_limit(const std::filesystem::path& folder);

}  // namespace quib::programs
