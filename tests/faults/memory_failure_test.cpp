// Memory that runs out (an allocation that fails with std::bad_alloc, made to fail here by a
// preloaded library) ends each tool through the same path as any other failure: one message,
// its temporaries removed, exit code 1, never an abort.
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fault_run.h"
#include "media/output_file.h"
#include "media/png_file.h"
#include "tests/support/child_process.h"
#include "tests/support/sanitizers.h"

namespace quib::faults {
namespace {

const std::string kShare = std::string(QUIB_BINARY_DIR) + "/share";

TEST(MemoryRunsOut, EachToolSaysSoRemovesItsTemporariesAndExitsOne) {
#ifdef QUIB_ADDRESS_SANITIZER
  GTEST_SKIP() << "the address sanitizer's own allocator must come first in a program";
#endif
  Folder out;
  Folder io;
  // A grey image of a million pixels, decoded into as many bytes at once.
  const fs::path image = io / "big.png";
  media::write_output_file(
      image, media::encode_png({1000, 1000, std::vector<std::uint8_t>(1000 * 1000 * 3, 128)}),
      media::Existing::refused);
  std::ofstream(io / "commands") << "random_next\npeek A000 0 65535\nrandom_next\n";
  const struct {
    const char* what;
    std::vector<std::string> argv;
    const char* fail_from_bytes;  // what each run's first large allocation needs
  } cases[] = {
      {"quib-render, its trace's buffer",
       {test::bin("quib-render"), "cga", "--dir", kShare, "-q", "--trace",
        (out / "t.jsonl").string(), "--wav", (out / "w.wav").string()},
       "1048576"},
      {"quib-machine, the answer of a peek",
       {test::bin("quib-machine"), "--wav", (out / "x.wav").string(), (io / "commands").string()},
       "131072"},
      {"quib-picture, the image",
       {test::bin("quib-picture"), image.string(), (out / "p.raw").string(), "--mode", "13"},
       "524288"},
  };
  for (const auto& c : cases) {
    test::ChildSettings settings;
    settings.environment = {{"LD_PRELOAD", QUIB_FAILING_NEW},
                            {"QUIB_FAIL_NEW_FROM_BYTES", c.fail_from_bytes}};
    const int code = test::wait_for_child(
        test::start_child(c.argv, {"/dev/null", io / "out", io / "err"}, settings), 120);
    const std::string program = fs::path(c.argv[0]).filename().string();
    EXPECT_EQ(code, 1) << c.what << ": " << read_file(io / "err");
    EXPECT_EQ(read_file(io / "err"), program + ": Cannot allocate memory\n") << c.what;
    EXPECT_EQ(out.names(), std::vector<std::string>{}) << c.what;
  }
}

}  // namespace
}  // namespace quib::faults
