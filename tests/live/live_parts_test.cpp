// The live back end's pure parts: the sample ring, the picture queue, the window geometry, the
// sharp stretch, the user's folders and what counts as a redirected stream.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <numeric>

#include <gtest/gtest.h>

#include "platform/live/console_streams.h"
#include "platform/live/frame_queue.h"
#include "platform/live/gap_counter.h"
#include "platform/live/picture_stretch.h"
#include "platform/live/playhead.h"
#include "platform/live/sample_ring.h"
#include "platform/live/screen_geometry.h"
#include "platform/live/sound_lead.h"
#include "platform/live/user_folders.h"
#include "x_session.h"

namespace quib::platform {
namespace {

TEST(SampleRing, KeepsOrderAcrossTheWrapAndCountsWhatWasRead) {
  SampleRing ring(8);
  std::vector<std::int16_t> in(12);
  std::iota(in.begin(), in.end(), 1);
  EXPECT_EQ(ring.write(in), 8u) << "only what fits";
  std::vector<std::int16_t> out(5);
  EXPECT_EQ(ring.read(out), 5u);
  EXPECT_EQ(out, (std::vector<std::int16_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(ring.write(std::span(in).subspan(8)), 4u);  // 9 to 12, over the end of the buffer
  std::vector<std::int16_t> rest(10, -1);
  EXPECT_EQ(ring.read(rest), 7u);
  EXPECT_EQ(std::vector<std::int16_t>(rest.begin(), rest.begin() + 7),
            (std::vector<std::int16_t>{6, 7, 8, 9, 10, 11, 12}));
  EXPECT_EQ(ring.read_total(), 12u);
  EXPECT_EQ(ring.size(), 0u);
}

// Seeks while paused drop what they wrote before the reader comes by again: however many there
// were, the next write has the whole ring, and the reader starts with the last one's samples.
TEST(SampleRing, DroppedSamplesTakeNoRoomAndAreNeverRead) {
  SampleRing ring(8);
  std::vector<std::int16_t> first{1, 2, 3};
  ASSERT_EQ(ring.write(first), 3u);
  std::vector<std::int16_t> out(2);
  ASSERT_EQ(ring.read(out), 2u);
  for (std::int16_t seek = 0; seek < 20; ++seek) {
    ring.drop_unread();
    const std::vector<std::int16_t> fill(8, static_cast<std::int16_t>(100 + seek));
    ASSERT_EQ(ring.write(fill), 8u) << "seek " << seek;
    EXPECT_EQ(ring.size(), 8u);
  }
  std::vector<std::int16_t> heard(10, -1);
  EXPECT_EQ(ring.read(heard), 8u);
  EXPECT_EQ(std::vector<std::int16_t>(heard.begin(), heard.begin() + 8),
            std::vector<std::int16_t>(8, 119));
  EXPECT_EQ(ring.read_total(), ring.written_total());
}

struct PlayheadCase {
  const char* what;
  DeviceStamp stamp;
  std::int64_t played_since;
  std::int64_t heard;
};

TEST(Playhead, TheRingsSamplesHeardFollowWhereTheDevicePlays) {
  // 2048 samples handed in all; the ring's last (its 1500th) went at 1536, silence after it.
  const DeviceStamp short_at_the_end{1500, 1536, 2048, 1024};
  const PlayheadCase cases[] = {
      {"the device plays 512 behind the ring's last", {1536, 1536, 1536, 1024}, 0, 1024},
      {"and has played 100 more since", {1536, 1536, 1536, 1024}, 100, 1124},
      {"never past what it was handed", {1536, 1536, 1536, 1024}, 5000, 1536},
      {"a server that holds more is heard later", {1536, 1536, 1536, 512}, 0, 512},
      {"silence after the ring's last is not the ring's", short_at_the_end, 1000, 1500},
      {"before it, the ring's are", short_at_the_end, 0, 988},
      {"nothing played yet", {512, 512, 512, 0}, 0, 0},
      {"a seek dropped 4000 unheard: they count as given", {5536, 1536, 1536, 1024}, 0, 5024},
  };
  for (const PlayheadCase& c : cases)
    EXPECT_EQ(heard_ring_samples(c.stamp, c.played_since), c.heard) << c.what;
}

struct PlayedSinceCase {
  const char* what;
  std::uint64_t stamp_ticks, now_ticks, corked_at_ticks, corked_since_ticks;
  std::int64_t played;
};

// A counter of 1 MHz and 48 kHz: 1000 ticks are 48 samples.
TEST(Playhead, OnlyPlayingTimeSinceTheStampIsPlayed) {
  const PlayedSinceCase cases[] = {
      {"playing for 1000 ticks", 5000, 6000, 0, 0, 48},
      {"a part of a sample is not yet played", 5000, 5020, 0, 0, 0},
      {"corked since 5500: time stands at the cork", 5000, 9000, 5500, 0, 24},
      {"corked for 400 ticks since, resumed", 5000, 6000, 0, 400, 28},
      {"corked longer than the time since: nothing", 5000, 6000, 0, 2000, 0},
      {"a counter read before the stamp: nothing", 5000, 4000, 0, 0, 0},
  };
  for (const PlayedSinceCase& c : cases)
    EXPECT_EQ(samples_played_since(c.stamp_ticks, c.now_ticks, c.corked_at_ticks,
                                   c.corked_since_ticks, 1'000'000, 48000),
              c.played)
        << c.what;
}

struct CycleHeardCase {
  const char* what;
  RingMapping mapping;
  std::int64_t heard;
  std::int64_t cycle;
};

// At 48 kHz one second of samples is the timer's 1193180 cycles.
TEST(Playhead, TheRingsSamplesHeardAreTheRunsMomentAfterTheLastSeek) {
  const RingMapping from_start{0, 0, 0};
  const RingMapping after_seek{96000, 48000, 1193180};  // sought to 1 s, from the ring's 96000th
  const CycleHeardCase cases[] = {
      {"nothing heard yet", from_start, 0, 0},
      {"a second heard", from_start, 48000, 1193180},
      {"a sample is 24.86 cycles: its start", from_start, 1, 24},
      {"three seconds and a half", from_start, 168000, 4176130},
      {"before the seek's first sample: the moment sought", after_seek, 90000, 1193180},
      {"its first sample", after_seek, 96000, 1193180},
      {"a second after it", after_seek, 144000, 2386360},
      {"a moment sought between two samples is never gone back on",
       {96000, 48000, 1193190},
       96000,
       1193190},
  };
  for (const CycleHeardCase& c : cases)
    EXPECT_EQ(cycle_heard(c.heard, c.mapping, 48000), c.cycle) << c.what;
  // A tone's moment is found among the ring's samples: back from the moment heard, to within
  // the sample that both round down; and the run's start, a second before the seek's first.
  EXPECT_EQ(ring_sample_at(2386360, after_seek, 48000), 144000);
  EXPECT_NEAR(ring_sample_at(cycle_heard(100000, after_seek, 48000), after_seek, 48000), 100000, 1);
  EXPECT_EQ(ring_sample_at(0, after_seek, 48000), 48000);
  EXPECT_EQ(ring_sample_at(0, {1000, 48000, 1193180}, 48000), -47000) << "before the ring's first";
}

TEST(SoundLead, GrowsAStepAShortfallUpToItsCeilingAndShrinksSlowlyWhenNotNeeded) {
  constexpr std::int64_t kSecond = 1'000'000'000;
  SoundLead lead(512);
  EXPECT_EQ(lead.samples(), 768) << "a buffer and a half";
  for (int i = 0; i < 20; ++i) lead.ran_short(kSecond);
  EXPECT_EQ(lead.samples(), 768 + SoundLead::kSteps * 256);
  EXPECT_EQ(lead.samples(), lead.ceiling());
  EXPECT_LT(lead.samples() * 1000 / 48000, 60) << "ms";
  // Busy: the ring came within half a buffer of running short, so the lead stays.
  for (std::int64_t t = 2; t < 40; ++t) lead.observe(200, t * kSecond);
  EXPECT_EQ(lead.samples(), lead.ceiling());
  // Quiet: a step less each ten seconds, down to where it began and no further.
  const int most = lead.samples();
  lead.observe(most - 512, 50 * kSecond);
  lead.observe(most - 512, 55 * kSecond);
  EXPECT_EQ(lead.samples(), most) << "not before ten seconds";
  lead.observe(most - 512, 60 * kSecond);
  EXPECT_EQ(lead.samples(), most - 256);
  for (std::int64_t t = 61; t < 400; ++t) lead.observe(lead.samples() - 512, t * kSecond);
  EXPECT_EQ(lead.samples(), 768);
  EXPECT_EQ(lead.most_reached(), most);
}

// Reports of where the server's output stands, asked for every eight buffers of 512: the
// clock's pace, seen up to 3 ms late, from a server that moves on smoothly or in whole quanta
// of 1024, with gaps of silence put in (a quantum at a time, for the latter).
TEST(GapCounter, FindsEachGapOnceAndNotTheJitterOfQuanta) {
  const auto run = [](std::int64_t quantum,
                      const std::vector<std::pair<int, std::int64_t>>& gaps_at) {
    GapCounter counter(48000, 512);
    std::int64_t lost = 0;
    int found = 0;
    for (int i = 0; i < 1000; ++i) {
      for (const auto& [at, samples] : gaps_at)
        if (at == i) lost += samples;
      const std::int64_t late_samples = (i * 7919) % 150;
      const std::int64_t due = i * 4096 + late_samples;
      found += counter.observe(due * 1'000'000'000 / 48000, (due - lost) / quantum * quantum);
    }
    return found;
  };
  EXPECT_EQ(run(1, {}), 0) << "steady";
  EXPECT_EQ(run(1024, {}), 0) << "steady, in quanta";
  EXPECT_EQ(run(1, {{100, 512}}), 1);
  EXPECT_EQ(run(1, {{100, 512}, {101, 512}, {400, 512}}), 3) << "two close together, one later";
  EXPECT_EQ(run(1024, {{100, 1024}, {400, 1024}}), 4) << "two quanta of two buffers each";
  EXPECT_EQ(run(1, {{100, 100}}), 0) << "less than most of a buffer is no gap";
}

Snapshot at(std::int64_t cycle) {
  Snapshot s;
  s.cycle = cycle;
  s.shown.width = static_cast<int>(cycle);
  return s;
}

TEST(FrameQueue, GivesTheNewestPictureThePlayheadHasReachedOnce) {
  FrameQueue q;
  q.push(at(100));
  q.push(at(200));
  q.push(at(300));
  EXPECT_FALSE(q.take_due(99));
  EXPECT_EQ(q.next_cycle(), 100);
  const auto due = q.take_due(250);
  ASSERT_TRUE(due);
  EXPECT_EQ(due->cycle, 200) << "100 was overtaken before it could be shown";
  EXPECT_FALSE(q.take_due(250)) << "nothing new";
  EXPECT_EQ(q.next_cycle(), 300);
}

TEST(FrameQueue, WhenFullTheNewestWaitingGivesWayToItsSuccessor) {
  FrameQueue q;
  for (std::int64_t i = 0; i <= static_cast<std::int64_t>(FrameQueue::kMaxWaiting); ++i)
    q.push(at(i * 10));
  EXPECT_EQ(q.next_cycle(), 0) << "the oldest stays, so nothing shows late";
  const auto last = q.take_due(1'000'000);
  ASSERT_TRUE(last);
  EXPECT_EQ(last->cycle, static_cast<std::int64_t>(FrameQueue::kMaxWaiting) * 10);
}

TEST(ScreenGeometry, FourByThreeAreaIsCentredWithBarsOnTheLongSides) {
  struct Case {
    machine::PixelSize output;
    PixelRect area;
  };
  const Case cases[] = {
      {{960, 720}, {0, 0, 960, 720}},        // exactly 4:3
      {{1920, 1080}, {240, 0, 1440, 1080}},  // wide: bars left and right
      {{1000, 1000}, {0, 125, 1000, 750}},   // tall: bars above and below
      {{1366, 768}, {171, 0, 1024, 768}},
      {{641, 481}, {0, 0, 641, 481}},  // a pixel off 4:3 stays whole
  };
  for (const Case& c : cases)
    EXPECT_EQ(four_by_three_area(c.output), c.area) << c.output.width << " x " << c.output.height;
}

TEST(ScreenGeometry, WholePixelScaleAndFirstWindowSize) {
  EXPECT_EQ(whole_pixel_scale({320, 200}, {960, 720}), (machine::PixelSize{3, 3}));
  EXPECT_EQ(whole_pixel_scale({640, 200}, {960, 720}), (machine::PixelSize{1, 3}));
  EXPECT_EQ(whole_pixel_scale({720, 400}, {640, 480}), (machine::PixelSize{1, 1}))
      << "never below 1";
  struct Case {
    machine::PixelSize desktop;
    machine::PixelSize window;
  };
  const Case cases[] = {
      {{1920, 1080}, {960, 720}},    // 80% is 1536 x 864: 3 times in height
      {{3840, 2160}, {2240, 1680}},  // HiDPI desktop in pixels: 7 times
      {{1280, 1024}, {960, 720}},   {{800, 600}, {640, 480}},
      {{320, 200}, {320, 240}},  // smaller than the base: the base
  };
  for (const Case& c : cases)
    EXPECT_EQ(first_window_size(c.desktop), c.window)
        << c.desktop.width << " x " << c.desktop.height;
}

machine::ScreenPicture stripes(int width, int height) {
  machine::ScreenPicture p{width, height, {}};
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 3; ++c)
        p.rgb.push_back(static_cast<std::uint8_t>((x + y) % 2 != 0 ? 255 : 0));
  return p;
}

std::uint8_t red(const machine::ScreenPicture& p, int x, int y) {
  return p.rgb[(static_cast<std::size_t>(y) * p.width + x) * 3];
}

TEST(PictureStretch, WholePixelsStaySharpAndOnlyTheRemainderIsSmoothed) {
  // 320 x 200 at 960 x 720: three times across exactly; 3.6 times down, of which 3 are whole.
  const machine::ScreenPicture stretched = stretch_sharp(stripes(320, 200), kFourByThreeShot);
  ASSERT_EQ(stretched.width, 960);
  ASSERT_EQ(stretched.height, 720);
  int blended_rows = 0;
  for (int y = 0; y < 720; ++y) {
    for (int x = 0; x < 960; ++x)
      ASSERT_EQ(red(stretched, x, y), red(stretched, x / 3 * 3, y))
          << "across: whole copies at " << x << ", " << y;
    const std::uint8_t v = red(stretched, 0, y);
    if (v != 0 && v != 255) ++blended_rows;
  }
  // A linear stretch straight from 200 to 720 rows would blend nearly every row; the sharp one
  // blends only where two whole-pixel runs meet.
  EXPECT_GT(blended_rows, 0);
  EXPECT_LT(blended_rows, 720 / 3);
  // Uniform stays uniform.
  machine::ScreenPicture grey{5, 3, std::vector<std::uint8_t>(45, 77)};
  const machine::ScreenPicture big = stretch_sharp(grey, {13, 11});
  EXPECT_TRUE(std::all_of(big.rgb.begin(), big.rgb.end(), [](std::uint8_t v) { return v == 77; }));
}

TEST(PictureStretch, AChangedPictureRedrawsOnlyTheRowsItReaches) {
  // 640 x 200 at 960 x 720: 1.5 times across, 3.6 times down.
  const machine::PixelSize size{960, 720};
  machine::ScreenPicture before = stripes(640, 200);
  machine::ScreenPicture after = before;
  for (int x = 100; x < 140; ++x) after.rgb[(static_cast<std::size_t>(50) * 640 + x) * 3 + 1] = 99;

  SharpStretch stretch;
  std::vector<std::uint32_t> window(static_cast<std::size_t>(size.width) * size.height, 0);
  EXPECT_EQ(stretch.draw(before, size, window.data(), size.width).end, size.height);
  const RowBand band = stretch.draw(after, size, window.data(), size.width, true);
  // Source row 50 shows in output rows 180 to 183, and blends into its neighbours' edges.
  EXPECT_LE(band.first, 180);
  EXPECT_GE(band.end, 184);
  EXPECT_LT(band.end - band.first, 8);

  std::vector<std::uint32_t> whole(window.size(), 0);
  SharpStretch().draw(after, size, whole.data(), size.width);
  EXPECT_EQ(window, whole) << "the rows left alone already show the new picture";
  EXPECT_TRUE(stretch.draw(after, size, window.data(), size.width, true).empty());
}

TEST(UserFolders, FollowTheUserDirsFileAndFallBackToTheUsualNames) {
  struct Case {
    const char* text;
    UserFolder folder;
    const char* expected;
  };
  const Case cases[] = {
      {"XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", UserFolder::pictures, "/home/u/Bilder"},
      {"XDG_MUSIC_DIR=\"/srv/music\"\n", UserFolder::music, "/srv/music"},
      {"# XDG_MUSIC_DIR=\"/nope\"\nXDG_MUSIC_DIR=\"$HOME/Musik\"", UserFolder::music,
       "/home/u/Musik"},
      {"XDG_MUSIC_DIR=\"$HOME/One\"\nXDG_MUSIC_DIR=\"$HOME/Two\"\n", UserFolder::music,
       "/home/u/Two"},
      {"XDG_PICTURES_DIR=\"$HOME/\"\n", UserFolder::pictures, "/home/u"},  // turned off: home
      {"XDG_PICTURES_DIR=\"$HOME/My\\ Pics\"\n", UserFolder::pictures, "/home/u/My Pics"},
      {"XDG_PICTURES_DIR=relative\n", UserFolder::pictures, "/home/u/Pictures"},  // not well formed
      {"XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", UserFolder::music, "/home/u/Music"},
      {"", UserFolder::pictures, "/home/u/Pictures"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(user_folder_from(c.folder, {.home = "/home/u", .named = "", .user_dirs = c.text}),
              std::filesystem::path(c.expected))
        << c.text;
}

TEST(ConsoleStreams, RegularFilesAndPipesAreRedirectedEverythingElseIsTheConsole) {
  const test::TempFolder folder;
  const std::filesystem::path file = folder / "out.txt";
  const int regular = ::open(file.c_str(), O_WRONLY | O_CREAT, 0644);
  int pipe_ends[2];
  ASSERT_EQ(::pipe(pipe_ends), 0);
  int sockets[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, sockets), 0);
  const int null_device = ::open("/dev/null", O_WRONLY);
  const int terminal = ::posix_openpt(O_RDWR | O_NOCTTY);
  int closed = ::dup(null_device);
  ::close(closed);

  EXPECT_TRUE(counts_as_redirected(regular));
  EXPECT_TRUE(counts_as_redirected(pipe_ends[0]));
  EXPECT_TRUE(counts_as_redirected(pipe_ends[1]));
  EXPECT_FALSE(counts_as_redirected(null_device));
  EXPECT_FALSE(counts_as_redirected(sockets[0]));
  EXPECT_FALSE(counts_as_redirected(closed));
  if (terminal >= 0) {
    EXPECT_FALSE(counts_as_redirected(terminal));
  }

  for (int fd :
       {regular, pipe_ends[0], pipe_ends[1], sockets[0], sockets[1], null_device, terminal})
    if (fd >= 0) ::close(fd);
}

}  // namespace
}  // namespace quib::platform
