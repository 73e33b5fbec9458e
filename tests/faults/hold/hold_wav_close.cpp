// Preloaded (LD_PRELOAD) into quib-render by the fault tests: holds the program at the close of
// its WAV, once every sample is written and before the header is completed and any output
// committed, until the test lets it go; so that a signal comes for certain while the last
// outputs are being written. The test names a FIFO in QUIB_HOLD_FIFO. The hold opens it for
// reading, which waits until the test opens it for writing (the test then knows where the
// program is), and reads until the test closes it or a signal interrupts the read.
#include <dlfcn.h>
#include <fcntl.h>
#include <sndfile.h>
#include <unistd.h>

#include <cstdlib>

extern "C" int sf_close(SNDFILE* file) {
  using Close = int (*)(SNDFILE*);
  static const auto real_close = reinterpret_cast<Close>(::dlsym(RTLD_NEXT, "sf_close"));
  if (const char* fifo = std::getenv("QUIB_HOLD_FIFO")) {
    const int held = ::open(fifo, O_RDONLY);
    if (held >= 0) {
      char byte = 0;
      while (::read(held, &byte, 1) > 0) {
      }
      ::close(held);
    }
  }
  return real_close(file);
}
