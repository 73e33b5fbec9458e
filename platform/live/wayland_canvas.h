#pragma once
// The window's own pixels on a Wayland compositor, for where OpenGL would be drawn by the
// processor: SDL offers no such pixels there (its window surface is an OpenGL texture), so the
// picture is drawn into memory of our own and handed to the compositor in shared-memory
// buffers attached to SDL's surface, with only the rows that changed marked as damaged. Each
// buffer stays the compositor's until it gives it back; a few of them take turns, each brought
// up to date from the canvas by the rows it missed.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "machine/host.h"
#include "platform/live/picture_stretch.h"

struct wl_buffer;
struct wl_display;
struct wl_event_queue;
struct wl_registry;
struct wl_shm;
struct wl_surface;

namespace quib::platform {

class WaylandCanvas {
 public:
  // Null when the compositor offers no shared memory.
  static std::unique_ptr<WaylandCanvas> attach(wl_display* display, wl_surface* surface);
  ~WaylandCanvas();
  WaylandCanvas(const WaylandCanvas&) = delete;
  WaylandCanvas& operator=(const WaylandCanvas&) = delete;

  // The canvas at `size` (the window's size in pixels), pixels 0xFFRRGGBB; what was drawn
  // last stays while the size does. Null when it cannot be had.
  std::uint32_t* pixels(machine::PixelSize size);
  std::ptrdiff_t pitch() const { return size_.width; }
  // Hands the canvas to the compositor, the rows `changed` marked as new. False when every
  // buffer is still the compositor's: nothing was shown, and the next call shows these rows
  // too.
  bool present(RowBand changed);

 private:
  struct Buffer;
  WaylandCanvas() = default;
  Buffer* free_buffer();
  void drop_buffers_of_another_size();

  wl_display* display_ = nullptr;
  wl_surface* surface_ = nullptr;
  wl_event_queue* queue_ = nullptr;  // our own, so that SDL never dispatches our events
  wl_registry* registry_ = nullptr;
  wl_shm* shm_ = nullptr;
  bool damage_in_buffer_pixels_ = false;  // the surface takes damage in buffer pixels
  machine::PixelSize size_;
  std::vector<std::uint32_t> canvas_;
  RowBand unshown_;  // rows drawn on the canvas that no buffer could take yet
  std::vector<std::unique_ptr<Buffer>> buffers_;
};

}  // namespace quib::platform
