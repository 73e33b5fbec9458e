#pragma once
// The seam between the machine layer and the host: everything the machine needs of the world
// outside it. Three back ends implement it: headless (virtual time run flat out, outputs to
// files), live (an SDL2 window and the sound device, paced by the sound device's clock) and the
// browser's (a canvas and the page's sound, paced by its playhead); the show survey has a host
// of its own, in which time only moves. The machine never asks which one it runs on.
//
// A host may end a run from inside a wait by throwing a plain struct (no std exception) that
// the machine lets pass to the back end's run loop: live, HostClosed from advance_to once the
// program is told to end (the exit sequence then runs) and SeekRequested from advance_to and
// wait_for_key for a seek (the run starts again); the browser's RunStopped from advance_to,
// wait_for_key and open_for_reading when the page stops the run; the survey's SurveyStopped
// from advance_to when it is called off. The headless host's waits throw nothing.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quib::machine {

// What the speaker does, stamped with the timer cycle at which it happens.
enum class SpeakerChange : std::uint8_t {
  connect,       // port 61h bits 0 and 1 set: channel 2 drives the speaker
  disconnect,    // both bits cleared: the speaker is silent
  load_divisor,  // a new channel 2 count: the square wave restarts at 1193180 / divisor Hz
};

struct SpeakerEvent {
  std::int64_t cycle = 0;
  SpeakerChange change = SpeakerChange::disconnect;
  std::uint16_t divisor = 0;  // for load_divisor; 0 stands for 65536
};

struct PixelSize {
  int width = 0;
  int height = 0;
  bool operator==(const PixelSize&) const = default;
};

// Text modes are pictured on the 720 x 400 raster of a VGA text mode, and only text blinks.
inline constexpr PixelSize kTextPictureSize{720, 400};

// A picture of the screen as a monitor shows it, 8-bit RGB, row by row.
struct ScreenPicture {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;  // width * height * 3 bytes
};

// The machine's screen as the host may look at it whenever time moves.
class ScreenSource {
 public:
  virtual ~ScreenSource() = default;
  // The screen now; blinking text is shown in its visible phase when `blink_visible`.
  virtual ScreenPicture picture(bool blink_visible = true) const = 0;
  // The size that picture() has now, without drawing it.
  virtual PixelSize picture_size() const {
    const ScreenPicture p = picture();
    return {p.width, p.height};
  }
  // Changes each time anything on the screen may have changed, so copies can be skipped.
  virtual std::uint64_t version() const = 0;
};

// Why a file could not be opened for reading.
enum class OpenFailure : std::uint8_t {
  not_found,       // no such file (or any refusal not listed below)
  path_not_found,  // a directory of the path does not exist
  access_denied,   // the system refuses access
  locked,          // another process holds a conflicting lock on the file
};

class ReadableFile {
 public:
  virtual ~ReadableFile() = default;
  // Reads up to `count` bytes; `failed` is set when the system reports a read error.
  struct Result {
    std::vector<std::uint8_t> bytes;
    bool failed = false;
  };
  virtual Result read(std::size_t count) = 0;
};

struct OpenResult {
  std::unique_ptr<ReadableFile> file;  // null when the open failed
  OpenFailure failure = OpenFailure::not_found;
};

struct TimeOfDay {
  std::int64_t hundredths = 0;  // since midnight, 0 to 8639999
};

class Host {
 public:
  virtual ~Host() = default;

  // Time. Moves virtual time on to `cycle` (never backwards); the machine calls it whenever it
  // waits, after it has sent every speaker event up to that moment. It is the only place where
  // time passes: headless it just moves, live it returns when the sound device reaches it.
  virtual void advance_to(std::int64_t cycle) = 0;
  virtual void speaker(const SpeakerEvent& event) = 0;

  // The screen the host shows and snapshots while time moves.
  virtual void attach_screen(const ScreenSource& screen) = 0;

  // The time of day when the program started.
  virtual TimeOfDay start_time_of_day() = 0;

  // Files, looked up in the program's current directory, letter case ignored.
  virtual OpenResult open_for_reading(std::string_view name) = 0;

  // Console. Redirected output gets the text instead of the screen; redirected input means no
  // key wait after an error report.
  virtual bool stdout_redirected() const = 0;
  virtual bool stdin_redirected() const = 0;
  virtual void write_stdout(std::string_view bytes) = 0;
  // The error report's line, for the host's own log (standard error where the host says so).
  virtual void report_line(std::string_view line) = 0;
  // Discards typed-ahead keys and waits for one key press.
  virtual void wait_for_key() = 0;

  // The script marks the start of a scene of the show at player tick `tick`. Nothing of the
  // machine changes; a host may show the name or keep the list.
  virtual void scene_begins(std::int64_t tick, std::string_view name) {
    (void)tick;
    (void)name;
  }
};

}  // namespace quib::machine
