#pragma once
// Where an output goes, decided before anything is written (output_file.h says the rules).
#include <sys/types.h>

#include <filesystem>
#include <stdexcept>

namespace quib::media {

// An output that cannot be written; the message names the file and the reason.
class OutputError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// What happens to an existing file under the output's name.
enum class Existing { refused, replaced };

struct OutputPlace {
  enum class Way {
    new_file,   // no file there yet: a temporary renamed into place
    replacing,  // an existing file, or the one a link leads to: the same, keeping its modes
    straight,   // a device or a FIFO: written into, through any link
  };
  Way way = Way::new_file;
  std::filesystem::path file;  // what the temporary is renamed to, or what is written into
  mode_t mode = 0;             // the replaced file's permission bits
  uid_t owner = 0;
  gid_t group = 0;
};

// Throws OutputError with the refusal or the reason the place cannot be written.
OutputPlace find_output_place(const std::filesystem::path& target, Existing existing);

}  // namespace quib::media
