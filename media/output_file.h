#pragma once
// Files that the tools write, every one made the same way. An output goes to a temporary file
// beside its target and is renamed into place only when complete, so a failed or interrupted
// run never leaves half a file under the target's name; a signal's end removes the temporary
// too (end_cleanup.h). A symlink is written through: the temporary goes beside the file it
// leads to, which is replaced, and the link stays a link. A device or a FIFO is written straight
// into, with no temporary and no rename: renaming over one would put a file in its place. A
// replaced file keeps its permission bits (and its owner, where we may give it).
//
// An existing name (a file, a link to one or a link to nothing) is refused unless replacing it
// is asked for, and a folder always; a device or a FIFO is written into either way, as a shell's
// noclobber allows, since nothing is replaced. "-" is no file's name: where an output can go to
// standard output, the caller takes "-" for it; "./-" names a file called "-".
#include <sys/types.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "media/end_cleanup.h"
#include "media/output_place.h"

namespace quib::media {

// The name of a temporary beside `target_name`: a dot, the target's name (cut short where the
// whole would be longer than a name may be) and `suffix`, so that a temporary can be made
// wherever the target itself could.
std::string temporary_name_for(const std::string& target_name, std::string_view suffix);

class OutputFile {
 public:
  // Finds where the output goes and gets it ready: the temporary is created at once, so an
  // unwritable folder is known before any work is done (a device or FIFO is opened only when
  // first written, as a FIFO's opening waits for its reader). Throws OutputError.
  OutputFile(std::filesystem::path target, Existing existing);
  ~OutputFile();  // removes the temporary file unless committed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // The name as it was given, for messages.
  const std::filesystem::path& target() const { return target_; }
  // For writers that open a path themselves: they write here (the temporary, or the device or
  // FIFO itself), then commit() puts it in place.
  const std::filesystem::path& temporary_path() const {
    return temporary_.empty() ? place_ : temporary_;
  }
  // For writers that write by themselves through a descriptor (as a library may): the one
  // open on the temporary (readable too), or on the device, which is opened now. Nothing is to
  // go through write() beside it. Throws OutputError.
  int descriptor();
  // Written straight into a device or FIFO.
  bool straight_into() const { return way_ == Way::straight; }
  // Where the program may keep scratch files of its own for this output: beside it, or for a
  // device or FIFO in the system's temporary folder.
  std::filesystem::path scratch_folder() const;

  void write(std::string_view bytes);
  void write(std::span<const std::uint8_t> bytes);
  // Flushes and closes the temporary, which is then complete, for a commit() that cannot fail
  // for want of room. Throws OutputError; the temporary is then gone.
  void close();
  // Closes (when not done yet) and renames into place. Throws OutputError; the temporary is
  // then gone.
  void commit();

 private:
  using Way = OutputPlace::Way;

  void make_temporary(const OutputPlace& place);
  void open_straight();
  [[noreturn]] void fail(std::string_view what, int error_number);

  std::filesystem::path target_;
  std::filesystem::path place_;      // the file the output becomes: a link's end, or the device
  std::filesystem::path temporary_;  // empty when written straight into
  Way way_ = Way::new_file;
  Existing existing_ = Existing::refused;
  std::FILE* stream_ = nullptr;
  bool opened_ = false;  // a device or FIFO has been opened by write()
  bool committed_ = false;
  RemovedAtEnd removal_;
};

// A scratch file of the program's own for an output (the sound that a video is made from): in
// `folder`, named after `name`, never put in place, removed when it goes and at a signal's end.
// Failures name `shown_as`, the output the user asked for. Throws OutputError.
class ScratchFile {
 public:
  ScratchFile(const std::filesystem::path& folder, const std::string& name,
              const std::string& shown_as);
  ~ScratchFile();
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
  RemovedAtEnd removal_;
};

// Writes a whole file at once through a temporary. Throws OutputError.
void write_output_file(const std::filesystem::path& target, std::span<const std::uint8_t> bytes,
                       Existing existing);
void write_output_file(const std::filesystem::path& target, std::string_view bytes,
                       Existing existing);

}  // namespace quib::media
