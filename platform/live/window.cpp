#include "platform/live/window.h"

#include <SDL_syswm.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include <X11/Xatom.h>
#include <wayland-client.h>

#include "platform/live/software_opengl.h"

namespace quib::platform {

namespace {

constexpr int kFallbackRefreshHz = 60;

// The title with each character beyond ASCII as a dash.
std::string ascii_form(const std::string& title) {
  std::string ascii;
  for (const char byte : title) {
    const auto c = static_cast<unsigned char>(byte);
    if (c < 0x80) {
      ascii += static_cast<char>(c);
    } else if (c >= 0xC0) {  // the first byte of a character beyond ASCII
      ascii += '-';
    }
  }
  return ascii;
}

// SDL converts a title through the C library's locale, which is plain ASCII in a program that
// sets none: a title beyond ASCII comes out garbled, and Xlib's failed conversion keeps memory
// it never frees. On X, SDL is given the ASCII form, and the window is then named as window
// managers read it, in UTF-8, with the ASCII form in the older property. False when not on X.
bool name_x_window(SDL_Window* window, const std::string& title, const std::string& ascii) {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE || info.subsystem != SDL_SYSWM_X11)
    return false;
  SDL_SetWindowTitle(window, ascii.c_str());
  Display* d = info.info.x11.display;
  const ::Window w = info.info.x11.window;
  const auto set = [&](Atom property, Atom type, const std::string& text) {
    XChangeProperty(d, w, property, type, 8, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(text.data()),
                    static_cast<int>(text.size()));
  };
  set(XInternAtom(d, "_NET_WM_NAME", False), XInternAtom(d, "UTF8_STRING", False), title);
  set(XA_WM_NAME, XA_STRING, ascii);
  XFlush(d);
  return true;
}

// An X request that fails leaves only that request undone.
int ignore_x_error(Display*, XErrorEvent*) { return 0; }

void (*display_lost)() = nullptr;

int on_lost_connection(Display*) {
  if (display_lost != nullptr) display_lost();
  // Xlib would end the program with exit(), which runs the process's destructors while SDL's
  // threads still run.
  ::_exit(1);
}

// Of the X events let through, only a window's destruction is wanted. The others must not
// queue: SDL's own wake-up message, sent when an event is queued while the window's thread
// waits for events, would come back as one more event and queue the next wake-up, a cycle that
// woke the window's thread a few hundred times a second.
int SDLCALL keep_only_destructions(void*, SDL_Event* event) {
  if (event->type != SDL_SYSWMEVENT) return 1;
  const SDL_SysWMmsg* message = event->syswm.msg;
  return message != nullptr && message->subsystem == SDL_SYSWM_X11 &&
         message->msg.x11.event.type == DestroyNotify;
}

}  // namespace

void keep_x_errors_from_ending_the_program(void (*on_display_lost)()) {
  display_lost = on_display_lost;
  XSetErrorHandler(ignore_x_error);
  XSetIOErrorHandler(on_lost_connection);
}

void set_window_class(const std::string& app_id) {
  if (app_id.empty() || SDL_getenv("SDL_VIDEO_X11_WMCLASS") != nullptr ||
      SDL_getenv("SDL_VIDEO_WAYLAND_WMCLASS") != nullptr)
    return;
  SDL_setenv("SDL_VIDEO_X11_WMCLASS", app_id.c_str(), 0);
  SDL_setenv("SDL_VIDEO_WAYLAND_WMCLASS", app_id.c_str(), 0);
}

std::unique_ptr<Window> Window::open(const std::string& title, std::string& why_not) {
  std::unique_ptr<Window> w(new Window());
  SDL_Rect usable{0, 0, 1024, 768};
  SDL_GetDisplayUsableBounds(0, &usable);
  const machine::PixelSize size = first_window_size({usable.w, usable.h});
  w->window_ =
      SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.width,
                       size.height, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  if (w->window_ == nullptr) {
    why_not = SDL_GetError();
    return nullptr;
  }
  // The X events come through as well, so that a window destroyed by another client is seen;
  // the filter keeps only those destructions.
  SDL_EventState(SDL_SYSWMEVENT, SDL_ENABLE);
  SDL_SetEventFilter(keep_only_destructions, nullptr);
  if (opengl_would_be_software(w->window_)) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(w->window_, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_WAYLAND) {
      w->wayland_ = WaylandCanvas::attach(info.info.wl.display, info.info.wl.surface);
      if (w->wayland_) return w;
    } else {
      // The window's pixels go straight to the X server, not through an OpenGL texture.
      SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
      if (SDL_GetWindowSurface(w->window_) != nullptr) return w;
    }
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
  wayland_.reset();  // its buffers go before SDL's surface does
  if (staging_ != nullptr) SDL_FreeSurface(staging_);
  if (sharp_ != nullptr) SDL_DestroyTexture(sharp_);
  if (picture_ != nullptr) SDL_DestroyTexture(picture_);
  if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
  if (window_ != nullptr) SDL_DestroyWindow(window_);
}

bool Window::show(const machine::ScreenPicture& picture) {
  if (renderer_ != nullptr) {
    show_through_renderer(picture);
    return true;
  }
  return show_on_own_pixels(picture);
}

bool Window::show_on_own_pixels(const machine::ScreenPicture& picture) {
  // The window's pixels: SDL's surface of them on X, our canvas on Wayland.
  SDL_Surface* surface = nullptr;
  std::uint32_t* pixels = nullptr;
  std::ptrdiff_t pitch = 0;
  machine::PixelSize size;
  if (wayland_) {
    SDL_GetWindowSizeInPixels(window_, &size.width, &size.height);
    pixels = wayland_->pixels(size);
    pitch = wayland_->pitch();
  } else {
    surface = SDL_GetWindowSurface(window_);  // a new one after a resize
    if (surface == nullptr) return false;
    size = {surface->w, surface->h};
    if (surface->format->format == SDL_PIXELFORMAT_RGB888 ||
        surface->format->format == SDL_PIXELFORMAT_ARGB8888) {
      pixels = static_cast<std::uint32_t*>(surface->pixels);
      pitch = surface->pitch / 4;
    }
  }
  if (wayland_ && pixels == nullptr) return false;
  const PixelRect area = four_by_three_area(size);
  // The window's pixels keep what was drawn last, so a new picture redraws only the rows it
  // changes, and only those go to the display.
  const bool whole = repaint_all_ || surface_size_ != size;
  repaint_all_ = false;
  surface_size_ = size;
  if (whole) {
    const SDL_Rect bars[2] = {
        area.width < size.width ? SDL_Rect{0, 0, area.x, size.height}
                                : SDL_Rect{0, 0, size.width, area.y},
        area.width < size.width
            ? SDL_Rect{area.x + area.width, 0, size.width - area.x - area.width, size.height}
            : SDL_Rect{0, area.y + area.height, size.width, size.height - area.y - area.height}};
    if (surface != nullptr) {
      SDL_FillRects(surface, bars, 2, SDL_MapRGB(surface->format, 0, 0, 0));
    } else {
      for (const SDL_Rect& bar : bars)
        for (int y = bar.y; y < bar.y + bar.h; ++y)
          std::fill_n(pixels + y * pitch + bar.x, bar.w, 0xFF000000u);
    }
  }
  RowBand band;
  if (area.width > 0 && area.height > 0) {
    if (pixels != nullptr) {
      if (surface != nullptr && SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
      band = stretch_.draw(picture, {area.width, area.height}, pixels + area.y * pitch + area.x,
                           pitch, !whole);
      if (surface != nullptr && SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    } else {
      // An X surface of another pixel format: drawn here, then converted.
      if (staging_ == nullptr || staging_->w != area.width || staging_->h != area.height) {
        if (staging_ != nullptr) SDL_FreeSurface(staging_);
        staging_ = SDL_CreateRGBSurfaceWithFormat(0, area.width, area.height, 32,
                                                  SDL_PIXELFORMAT_ARGB8888);
      }
      if (staging_ == nullptr) return false;
      band =
          stretch_.draw(picture, {area.width, area.height},
                        static_cast<std::uint32_t*>(staging_->pixels), staging_->pitch / 4, !whole);
      SDL_Rect from{0, band.first, area.width, band.end - band.first};
      SDL_Rect to{area.x, area.y + band.first, area.width, band.end - band.first};
      if (!band.empty()) SDL_BlitSurface(staging_, &from, surface, &to);
    }
  }
  const RowBand rows =
      whole ? RowBand{0, size.height} : RowBand{area.y + band.first, area.y + band.end};
  if (wayland_) return wayland_->present(rows);
  if (whole) {
    SDL_UpdateWindowSurface(window_);
  } else if (!band.empty()) {
    const SDL_Rect changed{area.x, rows.first, area.width, rows.end - rows.first};
    SDL_UpdateWindowSurfaceRects(window_, &changed, 1);
  }
  return true;
}

void Window::replace_texture(SDL_Texture*& texture, machine::PixelSize& size,
                             machine::PixelSize wanted, int access, SDL_ScaleMode scale) {
  if (texture != nullptr && size == wanted) return;
  if (texture != nullptr) SDL_DestroyTexture(texture);
  // 32-bit pixels are what the renderers keep textures in, so nothing is converted on the way.
  texture =
      SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, access, wanted.width, wanted.height);
  size = wanted;
  if (texture != nullptr) SDL_SetTextureScaleMode(texture, scale);
}

void Window::show_through_renderer(const machine::ScreenPicture& picture) {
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

  int width = 0;
  int height = 0;
  SDL_GetRendererOutputSize(renderer_, &width, &height);
  const PixelRect area = four_by_three_area({width, height});
  SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
  SDL_RenderClear(renderer_);
  if (area.width > 0 && area.height > 0) {
    const SDL_Rect to{area.x, area.y, area.width, area.height};
    const machine::PixelSize whole = whole_pixel_scale(picture_size_, {area.width, area.height});
    const machine::PixelSize sharp{picture_size_.width * whole.width,
                                   picture_size_.height * whole.height};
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

void Window::set_title(const std::string& title) {
  if (!name_x_window(window_, title, ascii_form(title))) SDL_SetWindowTitle(window_, title.c_str());
}

void Window::set_icon(const WindowIcon& icon) {
  if (icon.size <= 0 || icon.rgba.size() != static_cast<std::size_t>(icon.size) * icon.size * 4)
    return;
  // SDL copies the pixels into the window's icon and writes none of them.
  SDL_Surface* surface =
      SDL_CreateRGBSurfaceWithFormatFrom(const_cast<std::uint8_t*>(icon.rgba.data()), icon.size,
                                         icon.size, 32, icon.size * 4, SDL_PIXELFORMAT_RGBA32);
  if (surface == nullptr) return;
  SDL_SetWindowIcon(window_, surface);
  SDL_FreeSurface(surface);
}

void Window::toggle_fullscreen() {
  const bool full = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
  SDL_SetWindowFullscreen(window_, full ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
}

void Window::hide() { SDL_HideWindow(window_); }

bool Window::destroyed_by(const SDL_Event& event) const {
  if (event.type != SDL_SYSWMEVENT) return false;
  const SDL_SysWMmsg* message = event.syswm.msg;
  if (message == nullptr || message->subsystem != SDL_SYSWM_X11 ||
      message->msg.x11.event.type != DestroyNotify)
    return false;
  // The X window of the moment: SDL makes a new one when a renderer needs other visuals, and
  // the old one's end is no loss.
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  return SDL_GetWindowWMInfo(window_, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_X11 &&
         message->msg.x11.event.xdestroywindow.window == info.info.x11.window;
}

bool Window::connection_lost() const {
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  return SDL_GetWindowWMInfo(window_, &info) == SDL_TRUE && info.subsystem == SDL_SYSWM_WAYLAND &&
         wl_display_get_error(info.info.wl.display) != 0;
}

int Window::refresh_hz() const {
  SDL_DisplayMode mode{};
  if (SDL_GetWindowDisplayMode(window_, &mode) == 0 && mode.refresh_rate > 0)
    return mode.refresh_rate;
  return kFallbackRefreshHz;
}

}  // namespace quib::platform
