/*
 * Finds two output options that lead to one file by turning each given path into a Place and
 * comparing the places pair by pair. The file outputs are compared with each other first, then
 * with the frames folder and the frame names inside it. The first clash found becomes the message,
 * and nothing is created or changed on disk.
 */
#include "programs/render/output_clash.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>
#include <vector>

#include <fmt/format.h>

#include "programs/render/frames_folder.h"

namespace quib::programs {

namespace {

namespace fs = std::filesystem;

// Where a path leads: its absolute form with every link and `..` resolved as far as the path
// exists, and the file itself when it exists, for hard links.
struct Place {
  fs::path resolved;
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
};

Place place_of(const fs::path& path) {
  Place place;
  std::error_code ec;
  place.resolved = fs::weakly_canonical(fs::absolute(path, ec), ec);
  // When links cannot be resolved, the path is only tidied as text, so `a/../b` still equals `b`.
  if (ec) place.resolved = fs::absolute(path, ec).lexically_normal();
  struct stat info {};
  // stat follows links, so a symbolic link gets the identity of its target.
  if (::stat(path.c_str(), &info) == 0) {
    place.exists = true;
    place.device = info.st_dev;
    place.inode = info.st_ino;
  }
  return place;
}

bool same(const Place& a, const Place& b) {
  // Device and inode together identify a file, which catches hard links whose paths differ. If
  // either file is missing, only the resolved paths can tell.
  if (a.exists && b.exists) return a.device == b.device && a.inode == b.inode;
  return a.resolved == b.resolved;
}

struct Output {
  const char* option;
  const std::string* path;
  Place place;
};

}  // namespace

std::optional<std::string> output_clash(const RenderOptions& o) {
  std::vector<Output> files;
  const std::pair<const char*, const std::string*> wanted[] = {{"--trace", &o.trace},
                                                               {"--screenshot", &o.screenshot},
                                                               {"--final-text", &o.final_text},
                                                               {"--stdout", &o.stdout_file},
                                                               {"--wav", &o.wav},
                                                               {"--video", &o.video}};
  // Only for --trace does `-` not count as a file; the pointer comparison picks out that option,
  // so `--wav -` is still checked as a path.
  for (const auto& [option, path] : wanted)
    if (!path->empty() && !(path == &o.trace && *path == "-"))
      files.push_back({option, path, place_of(*path)});
  for (std::size_t i = 0; i < files.size(); ++i)
    for (std::size_t j = i + 1; j < files.size(); ++j)
      if (same(files[i].place, files[j].place))
        return fmt::format("{} {} and {} {} are one file", files[i].option, *files[i].path,
                           files[j].option, *files[j].path);
  if (o.frames.empty()) return std::nullopt;
  const Place frames = place_of(o.frames);
  for (const Output& file : files) {
    if (same(file.place, frames))
      return fmt::format("{} names the folder of --frames, {}", file.option, o.frames);
    // With --frames out, a --wav of out/frame_00000012.png is refused by its name and parent
    // folder, even if neither exists yet and whether or not the run reaches that tick.
    const fs::path name = file.place.resolved.filename();
    if (FramesFolder::is_frame_name(name.string()) &&
        same(place_of(file.place.resolved.parent_path()), frames))
      return fmt::format("{} names one of the frames of --frames, {}", file.option, *file.path);
  }
  return std::nullopt;
}

}  // namespace quib::programs
