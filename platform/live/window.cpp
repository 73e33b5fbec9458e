#include "platform/live/window.h"

#include <cstdint>

namespace quib::platform {

namespace {
constexpr int kFallbackRefreshHz = 60;
}  // namespace

std::unique_ptr<Window> Window::open(const std::string& title, std::string& why_not) {
  std::unique_ptr<Window> w(new Window());
  SDL_Rect usable{0, 0, 1024, 768};
  SDL_GetDisplayUsableBounds(0, &usable);
  const PixelSize size = first_window_size({usable.w, usable.h});
  w->window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                size.width, size.height,
                                SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (w->window_ == nullptr) {
    why_not = SDL_GetError();
    return nullptr;
  }
  w->renderer_ = SDL_CreateRenderer(w->window_, -1, SDL_RENDERER_PRESENTVSYNC);
  if (w->renderer_ == nullptr) w->renderer_ = SDL_CreateRenderer(w->window_, -1, 0);
  if (w->renderer_ == nullptr) {
    why_not = SDL_GetError();
    return nullptr;
  }
  return w;
}

Window::~Window() {
  if (sharp_ != nullptr) SDL_DestroyTexture(sharp_);
  if (picture_ != nullptr) SDL_DestroyTexture(picture_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
}

void Window::replace_texture(SDL_Texture*& texture, PixelSize& size, PixelSize wanted, int access,
                             SDL_ScaleMode scale) {
  if (texture != nullptr && size == wanted) return;
  if (texture != nullptr) SDL_DestroyTexture(texture);
  // 32-bit pixels are what the renderers keep textures in, so nothing is converted on the way.
  texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, access, wanted.width, wanted.height);
  size = wanted;
  if (texture != nullptr) SDL_SetTextureScaleMode(texture, scale);
}

void Window::show(const ScreenPicture& picture) {
  replace_texture(picture_, picture_size_, {picture.width, picture.height},
                  SDL_TEXTUREACCESS_STREAMING, SDL_ScaleModeNearest);
  if (picture_ == nullptr) return;
  void* pixels = nullptr;
  int pitch = 0;
  if (SDL_LockTexture(picture_, nullptr, &pixels, &pitch) != 0) return;
  const std::uint8_t* from = picture.rgb.data();
  for (int y = 0; y < picture.height; ++y) {
    auto* row = reinterpret_cast<std::uint32_t*>(static_cast<std::uint8_t*>(pixels) + y * pitch);
    for (int x = 0; x < picture.width; ++x, from += 3)
      row[x] = (std::uint32_t{from[0]} << 16) | (std::uint32_t{from[1]} << 8) | from[2];
  }
  SDL_UnlockTexture(picture_);
  has_picture_ = true;
  redraw();
}

void Window::redraw() {
  int width = 0;
  int height = 0;
  SDL_GetRendererOutputSize(renderer_, &width, &height);
  const PixelRect area = four_by_three_area({width, height});
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  if (has_picture_ && area.width > 0 && area.height > 0) {
    const SDL_Rect to{area.x, area.y, area.width, area.height};
    const PixelSize whole = whole_pixel_scale(picture_size_, {area.width, area.height});
    const PixelSize sharp{picture_size_.width * whole.width, picture_size_.height * whole.height};
    // One pass does when the whole-pixel stretch fills the area exactly (nothing is left to
    // smooth) or is no stretch at all (the picture itself is smoothed to the area).
    const bool exact = sharp.width == area.width && sharp.height == area.height;
    const bool unstretched = sharp == picture_size_;
    if (exact || unstretched) {
      SDL_SetTextureScaleMode(picture_, exact ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
      SDL_RenderCopy(renderer_, picture_, nullptr, &to);
      SDL_RenderPresent(renderer_);
      return;
    }
    SDL_SetTextureScaleMode(picture_, SDL_ScaleModeNearest);
    if (SDL_RenderTargetSupported(renderer_) == SDL_TRUE)
      replace_texture(sharp_, sharp_size_, sharp, SDL_TEXTUREACCESS_TARGET, SDL_ScaleModeLinear);
    if (sharp_ != nullptr && SDL_SetRenderTarget(renderer_, sharp_) == 0) {
      SDL_RenderCopy(renderer_, picture_, nullptr, nullptr);
      SDL_SetRenderTarget(renderer_, nullptr);
      SDL_RenderCopy(renderer_, sharp_, nullptr, &to);
    } else {
      SDL_RenderCopy(renderer_, picture_, nullptr, &to);
    }
  }
  SDL_RenderPresent(renderer_);
}

void Window::toggle_fullscreen() {
  const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void Window::hide() { SDL_HideWindow(window_); }

int Window::refresh_hz() const {
  SDL_DisplayMode mode{};
  if (SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate > 0) return mode.refresh_rate;
  return kFallbackRefreshHz;
}

}  // namespace quib::platform
