/*
 * Moves the picture from a canvas in process memory to the compositor through shared-memory
 * buffers. The caller takes the canvas from pixels(), draws on it and calls present() with the
 * rows it changed; present() gets a buffer from free_buffer(), copies in the rows that buffer
 * lacks and commits it. The buffer is then left alone until its release event, read from the
 * canvas's own queue in free_buffer(), clears busy. Rows that find no free buffer wait in unshown_
 * for the next present().
 */
#include "platform/live/wayland_canvas.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <string_view>

#include <wayland-client.h>

namespace quib::platform {

namespace {

// Two buffers take turns while the compositor shows one and we draw the other; a third covers
// a compositor that keeps the one shown until the next has been drawn on the screen.
constexpr std::size_t kMostBuffers = 3;

}  // namespace

// The release listener holds this object's address, so buffers_ keeps pointers and a Buffer never
// moves when the vector grows.
struct WaylandCanvas::Buffer {
  wl_buffer* buffer = nullptr;
  std::uint32_t* pixels = nullptr;
  std::size_t bytes = 0;
  machine::PixelSize size;
  bool busy = false;      // the compositor's until it gives it back
  bool all_stale = true;  // none of the canvas is in it yet
  RowBand stale;          // else the canvas rows drawn since it was last filled

  ~Buffer() {
    if (buffer != nullptr) wl_buffer_destroy(buffer);
    if (pixels != nullptr) ::munmap(pixels, bytes);
  }

  // Keeps one band that spans both: rows 10 to 20 and 50 to 60 become 10 to 60, and the rows
  // between are copied as well. With all_stale set there is nothing to note, as a full copy is
  // due.
  void add_stale(RowBand rows) {
    if (rows.empty() || all_stale) return;
    stale = stale.empty()
                ? rows
                : RowBand{std::min(stale.first, rows.first), std::max(stale.end, rows.end)};
  }
};

namespace {

void on_global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
               std::uint32_t) {
  auto** shm = static_cast<wl_shm**>(data);
  if (*shm == nullptr && std::string_view(interface) == wl_shm_interface.name)
    *shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
}

// libwayland calls through the listener for this event too, so the slot needs a function even
// though nothing is done.
void on_global_removed(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener kRegistryListener{on_global, on_global_removed};

}  // namespace

// An early return destroys the half-built canvas, which is why the destructor tests each pointer.
std::unique_ptr<WaylandCanvas> WaylandCanvas::attach(wl_display* display, wl_surface* surface) {
  std::unique_ptr<WaylandCanvas> canvas(new WaylandCanvas());
  canvas->display_ = display;
  canvas->surface_ = surface;
  canvas->queue_ = wl_display_create_queue(display);
  if (canvas->queue_ == nullptr) return nullptr;
  // The registry and all made from it (the shared memory, its buffers) answer on our queue.
  auto* wrapped = static_cast<wl_display*>(wl_proxy_create_wrapper(display));
  if (wrapped == nullptr) return nullptr;
  // Set on the wrapper, the queue leaves SDL's own display proxy as it was, and objects made
  // through the wrapper start out on our queue.
  wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(wrapped), canvas->queue_);
  canvas->registry_ = wl_display_get_registry(wrapped);
  wl_proxy_wrapper_destroy(wrapped);
  if (canvas->registry_ == nullptr) return nullptr;
  wl_registry_add_listener(canvas->registry_, &kRegistryListener, &canvas->shm_);
  // The round trip delivers the compositor's list of globals to on_global, which fills shm_ before
  // the test here.
  if (wl_display_roundtrip_queue(display, canvas->queue_) < 0 || canvas->shm_ == nullptr)
    return nullptr;
  // Version 4 of the surface takes damage in the buffer's own pixels, whatever its scale.
  canvas->damage_in_buffer_pixels_ = wl_proxy_get_version(reinterpret_cast<wl_proxy*>(surface)) >=
                                     WL_SURFACE_DAMAGE_BUFFER_SINCE_VERSION;
  return canvas;
}

WaylandCanvas::~WaylandCanvas() {
  // All that is attached to the queue has to go before the queue itself.
  buffers_.clear();
  if (shm_ != nullptr) wl_shm_destroy(shm_);
  if (registry_ != nullptr) wl_registry_destroy(registry_);
  if (queue_ != nullptr) wl_event_queue_destroy(queue_);
}

std::uint32_t* WaylandCanvas::pixels(machine::PixelSize size) {
  if (size.width <= 0 || size.height <= 0) return nullptr;
  if (size != size_) {
    size_ = size;
    unshown_ = {};
    // A new size blanks the canvas and may move it, so pointers from earlier calls no longer hold.
    canvas_.assign(static_cast<std::size_t>(size.width) * static_cast<std::size_t>(size.height), 0);
  }
  return canvas_.data();
}

void WaylandCanvas::drop_buffers_of_another_size() {
  // A busy buffer of the old size stays until it is given back, and counts towards kMostBuffers
  // until then.
  std::erase_if(buffers_,
                [this](const std::unique_ptr<Buffer>& b) { return !b->busy && b->size != size_; });
}

WaylandCanvas::Buffer* WaylandCanvas::free_buffer() {
  // Buffers given back since we last looked.
  wl_display_dispatch_queue_pending(display_, queue_);
  drop_buffers_of_another_size();
  for (const auto& b : buffers_)
    if (!b->busy && b->size == size_) return b.get();
  if (buffers_.size() >= kMostBuffers) return nullptr;

  auto b = std::make_unique<Buffer>();
  b->size = size_;
  const std::size_t stride = static_cast<std::size_t>(size_.width) * 4;
  b->bytes = stride * static_cast<std::size_t>(size_.height);
  // The protocol carries the pool's size and the stride as signed 32-bit numbers.
  if (b->bytes > INT32_MAX) return nullptr;
  const int fd = ::memfd_create("quib-window", MFD_CLOEXEC);
  if (fd < 0) return nullptr;
  if (::ftruncate(fd, static_cast<off_t>(b->bytes)) != 0) {
    ::close(fd);
    return nullptr;
  }
  void* mapped = ::mmap(nullptr, b->bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (mapped == MAP_FAILED) {
    ::close(fd);
    return nullptr;
  }
  b->pixels = static_cast<std::uint32_t*>(mapped);
  wl_shm_pool* pool = wl_shm_create_pool(shm_, fd, static_cast<std::int32_t>(b->bytes));
  b->buffer = wl_shm_pool_create_buffer(pool, 0, size_.width, size_.height,
                                        static_cast<std::int32_t>(stride), WL_SHM_FORMAT_XRGB8888);
  // The buffer keeps the pool's memory alive at the compositor, and our mapping outlasts the
  // descriptor, so both can go now.
  wl_shm_pool_destroy(pool);
  ::close(fd);
  if (b->buffer == nullptr) return nullptr;
  static const wl_buffer_listener given_back{
      [](void* data, wl_buffer*) { static_cast<Buffer*>(data)->busy = false; }};
  wl_buffer_add_listener(b->buffer, &given_back, b.get());
  buffers_.push_back(std::move(b));
  return buffers_.back().get();
}

bool WaylandCanvas::present(RowBand changed) {
  if (canvas_.empty()) return false;
  if (!unshown_.empty())
    changed = changed.empty() ? unshown_
                              : RowBand{std::min(changed.first, unshown_.first),
                                        std::max(changed.end, unshown_.end)};
  // The screen already shows the canvas as it is, so this counts as success.
  if (changed.empty()) return true;
  Buffer* b = free_buffer();
  if (b == nullptr) {
    unshown_ = changed;
    return false;
  }
  unshown_ = {};
  const std::size_t row_pixels = static_cast<std::size_t>(size_.width);
  // The buffer takes the rows it missed since it was last filled, and this frame's.
  b->add_stale(changed);
  // What is copied can exceed what is marked as damaged. If this buffer missed rows 20 to 30 while
  // another was shown, and rows 5 to 8 change now, rows 5 to 30 are copied but only 5 to 8 differ
  // from the screen.
  const RowBand copy = b->all_stale ? RowBand{0, size_.height} : b->stale;
  if (!copy.empty())
    std::memcpy(b->pixels + static_cast<std::size_t>(copy.first) * row_pixels,
                canvas_.data() + static_cast<std::size_t>(copy.first) * row_pixels,
                static_cast<std::size_t>(copy.end - copy.first) * row_pixels * 4);
  b->all_stale = false;
  b->stale = {};
  // Busy buffers note the rows too, since they will need them when their turn comes.
  for (const auto& other : buffers_)
    if (other.get() != b) other->add_stale(changed);

  wl_surface_attach(surface_, b->buffer, 0, 0);
  // Older surfaces take damage in surface units, which a scale makes differ from canvas rows, so
  // there the whole surface is marked.
  if (damage_in_buffer_pixels_)
    wl_surface_damage_buffer(surface_, 0, changed.first, size_.width, changed.end - changed.first);
  else
    wl_surface_damage(surface_, 0, 0, INT32_MAX, INT32_MAX);
  wl_surface_commit(surface_);
  b->busy = true;
  // Requests are only queued on our side until a flush sends them.
  wl_display_flush(display_);
  return true;
}

}  // namespace quib::platform
