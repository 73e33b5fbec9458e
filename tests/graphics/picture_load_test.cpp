/*
 * Loads picture files from a temporary folder into a machine's video memory and checks the bytes
 * that arrive or the error number raised. Most tests build a file with image(), select a segment,
 * call load_memory_image and then look at a000, b800 or the lit pixels. Two cases depend on
 * process state, so they fork: one loads as an unprivileged user, the other has a child hold a
 * lock while the parent loads. In both, the parent waits for the child to end before it goes on.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include <gtest/gtest.h>

#include "graphics_fixture.h"
#include "machine/graphics/picture_file.h"
#include "tests/support/temp_folder.h"

namespace quib::machine::graphics {
namespace {

namespace fs = std::filesystem;
using test::error_of;
using test::Screen;
using Bytes = std::vector<std::uint8_t>;

// A fresh folder that others may search too (the load as an unprivileged user goes through
// it), and its files.
struct TempDir : quib::test::TempFolder {
  TempDir() : TempFolder(Access::everyone) {}
  void write(const std::string& name, const Bytes& bytes) const {
    std::ofstream out(path() / name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
  }
};

// Puts a 7-byte header before the data: a tag byte, then segment, offset and length, each low byte
// first. The length is taken as given and not from the data, so a caller can build a file that
// promises more than it holds.
Bytes image(std::uint16_t segment, std::uint16_t offset, std::uint16_t length, Bytes data) {
  Bytes file = {0xFD,
                static_cast<std::uint8_t>(segment),
                static_cast<std::uint8_t>(segment >> 8),
                static_cast<std::uint8_t>(offset),
                static_cast<std::uint8_t>(offset >> 8),
                static_cast<std::uint8_t>(length),
                static_cast<std::uint8_t>(length >> 8)};
  file.resize(7 + data.size());
  std::copy(data.begin(), data.end(), file.begin() + 7);
  return file;
}

// The step of 7 is odd, so the values repeat only after 256 bytes, and a block shifted by less
// than that cannot compare equal. Byte 320, the start of the second row in mode 13, is 193 while
// byte 0 is 1.
Bytes counting(std::size_t n) {
  Bytes out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(i * 7 + 1);
  return out;
}

TEST(LoadMemoryImage, FullScreenAtOffsetZero) {
  TempDir dir;
  const Bytes data = counting(64000);
  dir.write("RAW.RAW", image(0xA000, 0, 64000, data));
  Screen s(13, dir.path());
  select_memory_segment(s.m, 0xA000);
  const auto version = s.m.video.version;
  load_memory_image(s.m, "raw.raw", 0);  // names match whatever the letter case
  EXPECT_TRUE(std::equal(data.begin(), data.end(), s.m.video.a000.begin()));
  EXPECT_EQ(s.pixel(0, 1), data[320]);
  EXPECT_GT(s.m.video.version, version);
}

TEST(LoadMemoryImage, GivenOffsetOverridesTheHeaderAndAbsentOffsetFollowsIt) {
  TempDir dir;
  // The header names 0xB800 while 0xA000 is selected. With an offset in the call the selected
  // segment wins and the header's address is ignored; without one, as for the second file, the
  // header supplies both segment and offset.
  dir.write("pic", image(0xB800, 0, 3, {1, 2, 3}));
  Screen s(13, dir.path());
  select_memory_segment(s.m, 0xA000);
  const auto text_memory = s.m.video.b800;
  load_memory_image(s.m, "pic", 100);
  EXPECT_EQ(s.m.video.a000[100], 1);
  EXPECT_EQ(s.m.video.a000[102], 3);
  EXPECT_EQ(s.m.video.b800, text_memory);

  dir.write("other", image(0xB800, 500, 2, {8, 9}));
  load_memory_image(s.m, "OTHER", std::nullopt);
  EXPECT_EQ(s.m.video.b800[500], 8);
  EXPECT_EQ(s.m.video.b800[501], 9);
}

TEST(LoadMemoryImage, ModeTwoAtOffsetEleven) {
  TempDir dir;
  // From offset 11 the data reaches past 8192, where the odd rows of mode 2 begin. Byte 0 lands on
  // offset 11, whose first pixel is 11 * 8 = 88; byte 8181 lands on 11 + 8181 = 8192, the start of
  // row 1.
  Bytes data(8200, 0);
  data[0] = 0xF0;     // pixels 88 to 91 of row 0 white, 92 to 95 black
  data[8181] = 0x81;  // offset 8192: pixels 0 and 7 of row 1
  dir.write("snor", image(0xB800, 11, static_cast<std::uint16_t>(data.size()), data));
  Screen s(2, dir.path());
  select_memory_segment(s.m, 0xB800);
  load_memory_image(s.m, "snor", 11);
  EXPECT_EQ(s.lit(), (std::set<test::Pixel>{{88, 0}, {89, 0}, {90, 0}, {91, 0}, {0, 1}, {7, 1}}));
}

TEST(LoadMemoryImage, EmptyDataOtherTagsAndBackslashPaths) {
  TempDir dir;
  fs::create_directory(dir.path() / "Sub");
  Bytes odd_tag = image(0xA000, 0, 1, {42});
  // A first byte other than 0xFD does not stop the load.
  odd_tag[0] = 0x00;
  dir.write("Sub/tag", odd_tag);
  dir.write("empty", image(0xA000, 0, 0, {}));
  Screen s(13, dir.path());
  select_memory_segment(s.m, 0xA000);
  EXPECT_EQ(error_of([&] { load_memory_image(s.m, "empty", 0); }), 0);
  EXPECT_TRUE(s.lit().empty());
  load_memory_image(s.m, "sub\\TAG", 5);
  EXPECT_EQ(s.m.video.a000[5], 42);
}

TEST(LoadMemoryImage, LoadsPastTheSegmentEndStayInsideOurMemory) {
  TempDir dir;
  dir.write("long", image(0xA000, 0, 100, counting(100)));
  Screen s(13, dir.path());
  select_memory_segment(s.m, 0xA000);
  // A marker value: a byte that ran on from a000 into the other video array would lower the count
  // of 0x55 at the end.
  s.m.video.b800.fill(0x55);
  EXPECT_EQ(error_of([&] { load_memory_image(s.m, "long", 65530); }), 0);
  const Bytes data = counting(100);
  // 65530 + 6 = 65536, so six bytes fit and the other 94 are dropped without an error.
  EXPECT_TRUE(std::equal(data.begin(), data.begin() + 6, s.m.video.a000.begin() + 65530));
  EXPECT_EQ(s.m.video.a000[0], 0);  // no wrap to the segment start
  EXPECT_EQ(std::count(s.m.video.b800.begin(), s.m.video.b800.end(), 0x55), 65536);
}

TEST(LoadMemoryImage, ShortFilesAreBadFileModeWithTheArrivedBytesKept) {
  TempDir dir;
  // Four bytes, less than the 7-byte header, so nothing may reach the screen. The next file has a
  // whole header that promises 10 bytes but holds 4; those four are stored before the error is
  // raised.
  dir.write("stub", {0xFD, 0x00, 0xA0, 0x00});
  dir.write("cut", image(0xA000, 0, 10, {1, 2, 3, 4}));
  Screen s(13, dir.path());
  select_memory_segment(s.m, 0xA000);
  EXPECT_EQ(error_of([&] { load_memory_image(s.m, "stub", 0); }), error::kBadFileMode);
  EXPECT_TRUE(s.lit().empty());
  EXPECT_EQ(error_of([&] { load_memory_image(s.m, "cut", 0); }), error::kBadFileMode);
  EXPECT_EQ(s.lit().size(), 4u);
  EXPECT_EQ(s.m.video.a000[3], 4);
}

TEST(LoadMemoryImage, FileNameChecksComeBeforeTheLookUp) {
  TempDir dir;
  Screen s(13, dir.path());
  // An empty name has an error number of its own, unlike the names with a forbidden character
  // below.
  EXPECT_EQ(error_of([&] { load_memory_image(s.m, "", 0); }), error::kBadFileNameOrNumber);
  for (const char* name : {"a\"b", "a+b", "a,b", "c:pic", "a;b", "a<b", "a=b", "a>b", "a[b", "a]b",
                           "a|b", "*.raw", "pic?", "a\tb", "\x01"}) {
    dir.write(name, image(0xA000, 0, 0, {}));  // even when such a file exists
    EXPECT_EQ(error_of([&] { load_memory_image(s.m, name, 0); }), error::kBadFileName) << name;
  }
}

TEST(LoadMemoryImage, MissingFilesAndDirectories) {
  TempDir dir;
  fs::create_directory(dir.path() / "pics");
  dir.write("plain", image(0xA000, 0, 0, {}));
  Screen s(13, dir.path());
  struct Case {
    const char* name;
    int error;
  };
  // A missing last part is "file not found", but a missing folder, or a plain file where a folder
  // is needed, is "path not found". A folder given as the file itself exists and so counts as an
  // access error.
  for (const Case c :
       {Case{"nothing", error::kFileNotFound}, Case{"pics/nothing", error::kFileNotFound},
        Case{"nodir/raw.raw", error::kPathNotFound}, Case{"plain/raw.raw", error::kPathNotFound},
        Case{"pics", error::kPathFileAccessError}}) {
    EXPECT_EQ(error_of([&] { load_memory_image(s.m, c.name, 0); }), c.error) << c.name;
  }
}

// The load as an unprivileged user, in a child process; its exit status is the error number.
// Forked, not started by the tests' launcher: the child runs this test's own code, no program.
int load_as_nobody(const fs::path& directory, const char* name) {
  // The user is changed in a child because a process that gives up root this way cannot take it
  // back, and the later tests would then run without it.
  const pid_t child = ::fork();
  if (child == 0) {
    constexpr uid_t kNobody = 65534;
    // Root is not held back by file permissions, so it must be dropped first. The group goes
    // before the user, since setgid needs the rights that setuid gives away. Status 200 tells the
    // caller that the drop failed; without root the current user serves as it is.
    if (::getuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(200);
    Screen s(13, directory);
    select_memory_segment(s.m, 0xA000);
    ::_exit(error_of([&] { load_memory_image(s.m, name, 0); }));
  }
  int status = 0;
  ::waitpid(child, &status, 0);
  // -1 stands for a child that did not exit by itself, for example one ended by a signal, so it
  // cannot be taken for an error number.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(LoadMemoryImage, RefusedAccessIsPathFileAccessError) {
  TempDir dir;
  dir.write("secret", image(0xA000, 0, 0, {}));
  fs::permissions(dir.path() / "secret", fs::perms::none);
  const int result = load_as_nobody(dir.path(), "secret");
  if (result == 200) GTEST_SKIP() << "cannot drop to an unprivileged user here";
  EXPECT_EQ(result, error::kPathFileAccessError);
}

// A child takes an exclusive lock on the file and holds it until the parent has tried: another
// process of this test's own code, forked as load_as_nobody's is.
class LockHolder {
 public:
  // Two pipes order the two processes. Over ready the child reports whether it got the lock, and
  // the constructor returns only after reading that; over done the child waits until the parent
  // closes its end. Record locks belong to a process and never conflict within it, so the holder
  // has to be another one.
  LockHolder(const fs::path& file, bool record_lock) {
    int ready[2], done[2];
    if (::pipe(ready) != 0 || ::pipe(done) != 0) std::abort();
    child_ = ::fork();
    if (child_ == 0) {
      ::close(ready[0]);
      ::close(done[1]);  // so that the parent's close ends the wait below
      const int fd = ::open(file.c_str(), O_RDWR);
      // Zeroed start and length make the record lock cover the whole file, as a length of 0
      // reaches to the end.
      struct flock range {};
      range.l_type = F_WRLCK;
      range.l_whence = SEEK_SET;
      const bool locked =
          record_lock ? ::fcntl(fd, F_SETLK, &range) == 0 : ::flock(fd, LOCK_EX | LOCK_NB) == 0;
      // A failed open also ends up here as 'n', because locking descriptor -1 fails.
      const char mark = locked ? 'y' : 'n';
      if (::write(ready[1], &mark, 1) != 1) ::_exit(1);
      char wait = 0;
      // Nothing is ever written to this pipe; the read returns 0 once the last write end is
      // closed.
      if (::read(done[0], &wait, 1) < 0) ::_exit(1);
      ::_exit(0);
    }
    char mark = 'n';
    if (::read(ready[0], &mark, 1) != 1) mark = 'n';
    locked_ = mark == 'y';
    release_ = done[1];
    ::close(ready[0]);
    ::close(ready[1]);
    ::close(done[0]);
  }
  // Closing the pipe lets the child exit, which frees its lock. Waiting for that exit makes sure
  // the lock is gone before the next load.
  ~LockHolder() {
    ::close(release_);
    ::waitpid(child_, nullptr, 0);
  }
  bool locked() const { return locked_; }

 private:
  pid_t child_ = -1;
  int release_ = -1;
  bool locked_ = false;
};

TEST(LoadMemoryImage, LockHeldByAnotherProcessIsPermissionDenied) {
  TempDir dir;
  dir.write("busy", image(0xA000, 0, 2, {5, 6}));
  Screen s(13, dir.path());
  select_memory_segment(s.m, 0xA000);
  for (const bool record_lock : {false, true}) {
    {
      LockHolder holder(dir.path() / "busy", record_lock);
      ASSERT_TRUE(holder.locked());
      EXPECT_EQ(error_of([&] { load_memory_image(s.m, "busy", 0); }), error::kPermissionDenied)
          << "record lock " << record_lock;
      EXPECT_EQ(s.m.video.a000[0], 0);
    }
    EXPECT_EQ(error_of([&] { load_memory_image(s.m, "busy", 0); }), 0);  // free again
    EXPECT_EQ(s.m.video.a000[0], 5);
    // Cleared so that the next round can again show that a refused load stored nothing.
    s.m.video.a000[0] = 0;
  }
}

}  // namespace
}  // namespace quib::machine::graphics
