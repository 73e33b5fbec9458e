// The page's error-screen test needs the screen at an error report's key wait, which
// quib-render never shows (its input counts as redirected). This runs the show headless as a
// host whose input is the console's and writes that screen as a PNG.
// Usage: key_wait_screen SHOW DIR HH:MM:SS[.CC] OUT.png
#include <cstdio>
#include <optional>

#include "machine/machine.h"
#include "machine/operations.h"
#include "machine/program.h"
#include "media/output_file.h"
#include "media/png_file.h"
#include "platform/headless/headless_host.h"
#include "platform/time_of_day.h"
#include "show/shows.h"

namespace {

class KeyWaitHost : public quib::platform::HeadlessHost {
 public:
  using HeadlessHost::HeadlessHost;
  bool stdin_redirected() const override { return false; }
  void wait_for_key() override { at_key_wait = screen()->picture(); }
  std::optional<quib::machine::ScreenPicture> at_key_wait;
};

}  // namespace

int main(int argc, char** argv) {
  using namespace quib;
  if (argc != 5) {
    std::fprintf(stderr, "usage: key_wait_screen SHOW DIR HH:MM:SS[.CC] OUT.png\n");
    return 2;
  }
  const auto show = show::find_show(argv[1]);
  const auto clock = platform::parse_time_of_day(argv[3]);
  if (!show || !clock) {
    std::fprintf(stderr, "key_wait_screen: no such show or clock\n");
    return 2;
  }
  platform::HeadlessSettings settings;
  settings.directory = argv[2];
  settings.start_time = *clock;
  KeyWaitHost host(settings);
  machine::Machine m(host, show->build);
  machine::Operations ops(m);
  machine::run_program(ops, show->script);
  if (!host.at_key_wait) {
    std::fprintf(stderr, "key_wait_screen: the show never waited for a key\n");
    return 1;
  }
  media::write_output_file(argv[4], media::encode_png(*host.at_key_wait),
                           media::Existing::replaced);
  std::printf("%lld\n", static_cast<long long>(m.now_ticks()));
  return 0;
}
