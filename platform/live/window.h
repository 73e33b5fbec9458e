#pragma once
// The window that stands for the PC's monitor: the screen picture stretched to 4:3 and
// letterboxed, sharp (whole-pixel nearest-neighbour first, smooth only for the remaining
// fraction), presented in step with the display's refresh.
#include <SDL.h>

#include <memory>
#include <string>

#include "platform/host.h"
#include "platform/live/screen_geometry.h"

namespace quib::platform {

class Window {
 public:
  // Opens the window at its first size; null, with SDL's reason, when there is no display.
  static std::unique_ptr<Window> open(const std::string& title, std::string& why_not);
  ~Window();
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Draws the picture and presents it.
  void show(const ScreenPicture& picture);
  // Draws the last picture again, for a new window size.
  void redraw();
  void toggle_fullscreen();
  void hide();
  // The display's refresh rate, for spacing frames when presenting does not wait for it.
  int refresh_hz() const;

 private:
  Window() = default;
  void replace_texture(SDL_Texture*& texture, PixelSize& size, PixelSize wanted, int access,
                       SDL_ScaleMode scale);

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  SDL_Texture* picture_ = nullptr;  // the screen picture, pixel for pixel
  SDL_Texture* sharp_ = nullptr;    // the same, repeated by whole pixels
  PixelSize picture_size_;
  PixelSize sharp_size_;
  bool has_picture_ = false;
};

}  // namespace quib::platform
