// What the host keys save, without a window: the names a capture takes (never a file of
// another capture, never through a link), what a capture that fails leaves (nothing, or a
// recording whole up to where it failed), and the folders they go to.
#include "platform/live/captures.h"

#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "media/png_file.h"
#include "platform/live/picture_stretch.h"
#include "platform/live/sound_recording.h"
#include "platform/live/user_folders.h"
#include "tests/support/temp_folder.h"

namespace quib::platform {
namespace {

namespace fs = std::filesystem;
using test::TempFolder;

const std::string kBase = "QUIBCGAH-20240517-123456";

// A file size limit on this process (SIGXFSZ ignored, so a write past it fails) while it lives.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &before_);
    old_handler_ = ::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{bytes, before_.rlim_max};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &before_);
    ::signal(SIGXFSZ, old_handler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit before_{};
  sighandler_t old_handler_ = SIG_DFL;
};

// A picture of many colours, which does not compress to nothing.
machine::ScreenPicture noisy_picture() {
  machine::ScreenPicture picture{640, 200, {}};
  std::uint32_t state = 12345;
  for (int i = 0; i < 640 * 200 * 3; ++i) {
    state = state * 1103515245u + 12345u;
    picture.rgb.push_back(static_cast<std::uint8_t>(state >> 24));
  }
  return picture;
}

struct NameCase {
  const char* what;
  std::vector<std::string> taken;  // regular files there first
  std::string link;                // a link planted under this name, to a file outside
  std::string expected;            // the base the capture takes
};

TEST(CaptureFiles, TakeTheFirstNameWhoseFilesAreAllFreeAndFollowNoLink) {
  const NameCase cases[] = {
      {"all free", {}, "", kBase},
      {"the picture taken", {kBase + ".png"}, "", kBase + "-2"},
      {"only the 4:3 copy taken", {kBase + "-4x3.png"}, "", kBase + "-2"},
      {"two numbers taken", {kBase + ".png", kBase + "-2-4x3.png"}, "", kBase + "-3"},
      {"a link to nothing", {}, kBase + ".png", kBase + "-2"},
  };
  for (const NameCase& c : cases) {
    TempFolder folder;
    TempFolder elsewhere;
    for (const auto& name : c.taken) std::ofstream(folder / name) << "another capture";
    if (!c.link.empty()) fs::create_symlink(elsewhere / "planted", folder / c.link);
    {
      CaptureFiles files(folder.path(), kBase, {".png", "-4x3.png"});
      EXPECT_EQ(files.path(0), folder / (c.expected + ".png")) << c.what;
      EXPECT_EQ(files.path(1), folder / (c.expected + "-4x3.png")) << c.what;
      files.write(0, std::vector<std::uint8_t>{1, 2, 3});
      files.write(1, std::vector<std::uint8_t>{4, 5, 6});
      files.keep();
    }
    for (const auto& name : c.taken) EXPECT_EQ(test::read_file(folder / name), "another capture");
    EXPECT_EQ(elsewhere.names(), std::vector<std::string>{}) << c.what << ": the link was followed";
    EXPECT_EQ(folder.names().size(), c.taken.size() + (c.link.empty() ? 2 : 3)) << c.what;
  }
}

// Two shows capturing in the same second never share a file.
TEST(CaptureFiles, TwoCapturesOfOneSecondTakeTwoNames) {
  TempFolder folder;
  CaptureFiles first(folder.path(), kBase, {".wav"});
  CaptureFiles second(folder.path(), kBase, {".wav"});
  EXPECT_EQ(first.path(0), folder / (kBase + ".wav"));
  EXPECT_EQ(second.path(0), folder / (kBase + "-2.wav"));
}

// A link to nothing planted under the name a screenshot would take is not followed out of the
// folder: the screenshot takes the next name. (Links for this second and the next, as the name
// is made of the moment.)
TEST(Captures, AScreenshotFollowsNoLinkPlantedUnderItsName) {
  TempFolder folder;
  TempFolder elsewhere;
  const std::time_t now = std::time(nullptr);
  for (const std::time_t moment : {now, now + 1}) {
    std::tm local{};
    ::localtime_r(&moment, &local);
    char name[64];
    std::strftime(name, sizeof name, "QUIBCGAH-%Y%m%d-%H%M%S", &local);
    for (const char* suffix : {".png", "-4x3.png"})
      fs::create_symlink(elsewhere / (std::string(name) + suffix),
                         folder / (std::string(name) + suffix));
  }
  const SavedScreenshot saved = save_screenshot(noisy_picture(), folder.path(), "QUIBCGAH");
  EXPECT_EQ(elsewhere.names(), std::vector<std::string>{}) << "a link was followed";
  EXPECT_EQ(saved.picture.parent_path(), folder.path());
  EXPECT_FALSE(fs::is_symlink(saved.picture));
  EXPECT_FALSE(fs::is_symlink(saved.four_by_three));
  EXPECT_EQ(media::read_png(saved.picture).width, 640);
}

// A screenshot of which only the first file fits leaves neither.
TEST(Captures, AScreenshotThatFailsLeavesNoFile) {
  const machine::ScreenPicture picture = noisy_picture();
  const std::size_t first = media::encode_png(picture).size();
  ASSERT_LT(first, media::encode_png(stretch_sharp(picture, kFourByThreeShot)).size());
  TempFolder folder;
  {
    const FileSizeLimit limit(first);
    EXPECT_THROW(save_screenshot(picture, folder.path(), "QUIBCGAH"), std::runtime_error);
  }
  EXPECT_EQ(folder.names(), std::vector<std::string>{});
}

// A recording that fails before any sound is in it leaves no file; one that fails later keeps
// the sound until then, as a whole WAV file.
TEST(Captures, ARecordingThatFailsKeepsOnlyWholeSound) {
  const std::vector<std::int16_t> block(4800, 1000);
  for (const rlim_t limit_bytes : {rlim_t{0}, rlim_t{64 * 1024}}) {
    TempFolder folder;
    std::optional<SoundRecording> recording;
    bool kept = false;
    {
      const FileSizeLimit limit(limit_bytes);
      try {
        recording.emplace(folder.path(), "QUIBCGAH", 48000);
        for (int i = 0; i < 20; ++i) recording->write(block);
        ADD_FAILURE() << "every write fitted under " << limit_bytes << " bytes";
      } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("File too large"), std::string::npos) << e.what();
        if (recording) kept = recording->keep_what_was_recorded();
      }
      recording.reset();
    }
    EXPECT_EQ(kept, limit_bytes > 0);
    const auto names = folder.names();
    ASSERT_EQ(names.size(), kept ? 1u : 0u) << limit_bytes;
    if (!kept) continue;
    const std::string bytes = test::read_file(folder / names[0]);
    std::uint32_t data_bytes = 0;
    std::memcpy(&data_bytes, bytes.data() + 40, sizeof data_bytes);
    EXPECT_EQ(data_bytes + 44, bytes.size());
    EXPECT_GT(data_bytes, 32u * 1024);
  }
}

struct FolderCase {
  const char* what;
  UserFolderSources sources;
  UserFolder folder;
  std::optional<fs::path> expected;
};

TEST(UserFolders, TheVariableFirstThenTheFileThenHomeAndWithoutHomeNone) {
  const FolderCase cases[] = {
      {"the variable",
       {"/home/u", "/srv/shots", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n"},
       UserFolder::pictures,
       "/srv/shots"},
      {"a relative variable is ignored",
       {"/home/u", "shots", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n"},
       UserFolder::pictures,
       "/home/u/Bilder"},
      {"the music variable", {"/home/u", "/srv/music", ""}, UserFolder::music, "/srv/music"},
      {"no home, the variable", {"", "/srv/music", ""}, UserFolder::music, "/srv/music"},
      {"no home, an absolute line",
       {"", "", "XDG_MUSIC_DIR=\"/srv/m\"\n"},
       UserFolder::music,
       "/srv/m"},
      {"no home, a line from home",
       {"", "", "XDG_MUSIC_DIR=\"$HOME/Musik\"\n"},
       UserFolder::music,
       std::nullopt},
      {"no home at all", {"", "", ""}, UserFolder::pictures, std::nullopt},
  };
  for (const FolderCase& c : cases)
    EXPECT_EQ(user_folder_from(c.folder, c.sources), c.expected) << c.what;
}

// The environment itself: without HOME (and no folder named otherwise) a capture is refused
// with the reason, not saved in the current folder.
TEST(UserFolders, WithoutHomeACaptureHasNoFolder) {
  const char* names[] = {"HOME", "XDG_PICTURES_DIR", "XDG_CONFIG_HOME"};
  std::vector<std::optional<std::string>> saved;
  for (const char* name : names) {
    const char* value = std::getenv(name);
    saved.push_back(value != nullptr ? std::optional<std::string>(value) : std::nullopt);
    ::unsetenv(name);
  }
  try {
    user_folder(UserFolder::pictures);
    ADD_FAILURE() << "a folder without HOME";
  } catch (const std::runtime_error& e) {
    EXPECT_NE(std::string(e.what()).find("HOME is not set"), std::string::npos) << e.what();
  }
  ::setenv("XDG_PICTURES_DIR", "/srv/shots", 1);
  EXPECT_EQ(user_folder(UserFolder::pictures), fs::path("/srv/shots"));
  ::unsetenv("XDG_PICTURES_DIR");
  for (std::size_t i = 0; i < saved.size(); ++i)
    if (saved[i]) ::setenv(names[i], saved[i]->c_str(), 1);
}

}  // namespace
}  // namespace quib::platform
