#include "media/end_cleanup.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstring>

namespace quib::media {

namespace {

// Far more than any program holds at once: quib-render's outputs with the video's sound file
// and a few levels of made folders.
constexpr int kSlots = 64;

struct Slot {
  std::atomic<bool> held{false};
  RemovedAtEnd::Kind kind = RemovedAtEnd::Kind::file;
  std::uint64_t order = 0;  // made folders go in the reverse order of their making
  char path[PATH_MAX] = {};
};

Slot slots[kSlots];
std::uint64_t registrations = 0;

// Steps of other threads under way, and whether the end has begun. Both are sequentially
// consistent: a step either sees the end begun, or the end sees the step under way.
std::atomic<int> steps_under_way{0};
std::atomic<bool> end_begun{false};
static_assert(std::atomic<int>::is_always_lock_free && std::atomic<bool>::is_always_lock_free);

// The program's own last step of the end, read by the signal handler.
std::atomic<void (*)()> last_step_at_end{nullptr};
static_assert(std::atomic<void (*)()>::is_always_lock_free);

// The files in a folder of ours, read with the system call itself: opendir allocates.
void empty_folder(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  alignas(8) char entries[4096];
  while (true) {
    const long got = ::syscall(SYS_getdents64, fd, entries, sizeof entries);
    if (got <= 0) break;
    for (long at = 0; at < got;) {
      // struct linux_dirent64: inode, offset, record length, type, then the name.
      unsigned short length = 0;
      std::memcpy(&length, entries + at + 16, sizeof length);
      const char* name = entries + at + 19;
      if (std::strcmp(name, ".") != 0 && std::strcmp(name, "..") != 0) ::unlinkat(fd, name, 0);
      at += length;
    }
  }
  ::close(fd);
}

}  // namespace

RemovedAtEnd::RemovedAtEnd(const std::filesystem::path& path, Kind kind) {
  const std::string& name = path.native();
  if (name.empty() || name.size() >= PATH_MAX) return;
  const EndSignalsHeld held;
  for (int i = 0; i < kSlots; ++i) {
    Slot& slot = slots[i];
    if (slot.held.load()) continue;
    std::memcpy(slot.path, name.c_str(), name.size() + 1);
    slot.kind = kind;
    slot.order = ++registrations;
    slot.held.store(true);
    slot_ = i;
    return;
  }
}

RemovedAtEnd::RemovedAtEnd(RemovedAtEnd&& other) noexcept : slot_(other.slot_) { other.slot_ = -1; }

RemovedAtEnd& RemovedAtEnd::operator=(RemovedAtEnd&& other) noexcept {
  if (this != &other) {
    release();
    slot_ = other.slot_;
    other.slot_ = -1;
  }
  return *this;
}

void RemovedAtEnd::release() {
  if (slot_ < 0) return;
  const EndSignalsHeld held;
  slots[slot_].held.store(false);
  slot_ = -1;
}

void clean_up_for_end() {
  end_begun.store(true);
  while (steps_under_way.load() > 0) {
    const timespec pause{0, 1'000'000};
    ::nanosleep(&pause, nullptr);
  }
  for (Slot& slot : slots) {
    if (!slot.held.load()) continue;
    if (slot.kind == RemovedAtEnd::Kind::file) ::unlink(slot.path);
    if (slot.kind == RemovedAtEnd::Kind::folder_of_files) {
      empty_folder(slot.path);
      ::rmdir(slot.path);
    }
  }
  // The folders made for outputs, innermost (latest) first; one that holds other files stays.
  std::uint64_t below = UINT64_MAX;
  while (true) {
    Slot* latest = nullptr;
    for (Slot& slot : slots)
      if (slot.held.load() && slot.kind == RemovedAtEnd::Kind::made_folder && slot.order < below &&
          (latest == nullptr || slot.order > latest->order))
        latest = &slot;
    if (latest == nullptr) break;
    ::rmdir(latest->path);
    below = latest->order;
  }
  if (void (*const last_step)() = last_step_at_end.load(); last_step != nullptr) last_step();
}

void end_also_with(void (*last_step)()) { last_step_at_end.store(last_step); }

EndWaitsForStep::EndWaitsForStep() {
  steps_under_way.fetch_add(1);
  if (end_begun.load()) {
    steps_under_way.fetch_sub(1);
    return;
  }
  may_go_ = true;
}

EndWaitsForStep::~EndWaitsForStep() {
  if (may_go_) steps_under_way.fetch_sub(1);
}

EndSignalsHeld::EndSignalsHeld() {
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signal_number : kEndSignals) sigaddset(&signals, signal_number);
  ::pthread_sigmask(SIG_BLOCK, &signals, &before_);
}

EndSignalsHeld::~EndSignalsHeld() { ::pthread_sigmask(SIG_SETMASK, &before_, nullptr); }

}  // namespace quib::media
