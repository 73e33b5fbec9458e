#pragma once
// The window that stands for the PC's monitor: the screen picture stretched to 4:3 and
// letterboxed, sharp (whole-pixel nearest-neighbour first, smooth only for the remaining
// fraction). Where the graphics card draws it, it is presented in step with the display's
// refresh; where OpenGL would be drawn by the processor anyway (an X server without direct
// rendering, such as Xvfb or a remote display; a Wayland session whose EGL has only Mesa's
// software rasteriser), the picture is stretched by our own code onto the window's pixels,
// which costs a fraction of the processor time and memory.
#include <SDL.h>

#include <memory>
#include <string>

#include "machine/host.h"
#include "platform/live/picture_stretch.h"
#include "platform/live/screen_geometry.h"
#include "platform/live/wayland_canvas.h"
#include "platform/live/window_icon.h"

namespace quib::platform {

// SDL wakes the window's thread from its wait by a message to the window over a second X
// connection, which it reads only when it closes that connection at SDL_Quit; a message that
// crossed the window's destruction has failed by then, and the error handler that SDL puts
// back before closing, the one it found at SDL_Init, would be Xlib's default, which ends the
// program with code 1. Called before SDL_Init, this makes the handler that SDL finds and puts
// back one that lets a failed request fail alone.
//
// A lost connection to the display is another matter: Xlib cannot go on, and ends the program
// once its handler returns. Then `on_display_lost` runs, on the thread whose request found the
// connection gone; the program ends with code 1 when it returns.
void keep_x_errors_from_ending_the_program(void (*on_display_lost)());

// The X11 class and the Wayland app id of the windows SDL opens from now on, by which task
// bars and docks join a window to its desktop entry. Called before SDL_Init; a class that the
// user names through SDL's own settings stays.
void set_window_class(const std::string& app_id);

class Window {
 public:
  // Opens the window at its first size; null, with SDL's reason, when there is no display.
  static std::unique_ptr<Window> open(const std::string& title, std::string& why_not);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Draws the picture over the whole window and presents it; false when the display could
  // not take it yet (the same picture is to be shown again a little later).
  bool show(const machine::ScreenPicture& picture);
  // The window's content is lost (exposed, resized): the next show() draws all of it, even
  // where the picture has not changed.
  void repaint_all() { repaint_all_ = true; }
  void toggle_fullscreen();
  void set_title(const std::string& title);
  void set_icon(const WindowIcon& icon);
  void hide();
  // The display's refresh rate, for spacing frames when presenting does not wait for it.
  int refresh_hz() const;
  // Whether the event says that another X client has destroyed the window.
  bool destroyed_by(const SDL_Event& event) const;
  // Whether the connection to a Wayland compositor has failed (it has gone, or found fault
  // with us): SDL then says only that the window is to close. A lost X connection is told
  // through keep_x_errors_from_ending_the_program instead.
  bool connection_lost() const;

 private:
  Window() = default;
  void show_through_renderer(const machine::ScreenPicture& picture);
  bool show_on_own_pixels(const machine::ScreenPicture& picture);
  void replace_texture(SDL_Texture*& texture, machine::PixelSize& size, machine::PixelSize wanted,
                       int access, SDL_ScaleMode scale);

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* picture_ = nullptr;  // the screen picture, pixel for pixel
  SDL_Texture* sharp_ = nullptr;    // the same, repeated by whole pixels
  machine::PixelSize picture_size_;
  machine::PixelSize sharp_size_;
  SharpStretch stretch_;                    // for the window's own pixels
  std::unique_ptr<WaylandCanvas> wayland_;  // those pixels on Wayland (else SDL's surface on X)
  SDL_Surface* staging_ = nullptr;  // where SDL's are not 32-bit RGB: drawn here, then converted
  bool repaint_all_ = true;
  machine::PixelSize surface_size_;  // of the window's pixels when last drawn
};

}  // namespace quib::platform
