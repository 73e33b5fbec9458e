#pragma once
// The folder of --frames. This run's frames are written into a fresh folder of their own inside
// it; only when the whole run has succeeded do they take the place of an earlier run's frames,
// so the folder never holds a mix of two runs, nor part of one.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "media/end_cleanup.h"

namespace quib::programs {

class FramesFolder {
 public:
  // Refuses a file in the folder's place, and an earlier run's frames unless `overwrite`;
  // makes the folder when it is missing, and the fresh one inside it, so that an unwritable
  // place is known at once. Throws media::OutputError.
  FramesFolder(std::filesystem::path folder, bool overwrite);
  // Unless committed: this run's frames are removed, and the folders that this run made.
  ~FramesFolder();
  FramesFolder(const FramesFolder&) = delete;
  FramesFolder& operator=(const FramesFolder&) = delete;

  // One frame's PNG, named by its tick. Throws media::OutputError.
  void write(std::int64_t tick, std::span<const std::uint8_t> png);
  // Removes the earlier run's frames and moves this run's in. Throws media::OutputError.
  void commit();

  static std::string frame_name(std::int64_t tick);
  // Whether a file's name is that of a frame (of this run or an earlier one).
  static bool is_frame_name(const std::string& name);

 private:
  struct Made {
    std::filesystem::path path;
    media::RemovedAtEnd removal;
  };

  // Makes the folder and every missing one on its way. Throws media::OutputError.
  void make_folders();
  void remove_made_folders();

  std::filesystem::path folder_;
  std::filesystem::path fresh_;  // where this run's frames wait
  media::RemovedAtEnd fresh_removal_;
  std::vector<Made> made_;  // the folders this run made, the outermost first
  bool committed_ = false;
  std::vector<std::int64_t> ticks_;  // the frames this run wrote
};

}  // namespace quib::programs
