#include "platform/live/software_opengl.h"

#include <SDL_syswm.h>

#include <string_view>

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <wayland-client.h>

namespace quib::platform {

namespace {

bool has_word(const char* list, std::string_view word) {
  if (list == nullptr) return false;
  std::string_view rest(list);
  while (!rest.empty()) {
    const std::size_t space = rest.find(' ');
    if (rest.substr(0, space) == word) return true;
    if (space == std::string_view::npos) break;
    rest.remove_prefix(space + 1);
  }
  return false;
}

// An X server that offers no direct rendering to the graphics card (none of Mesa's DRI2 or
// DRI3, nor the NVIDIA driver's own) leaves Mesa's software rasteriser.
bool x_opengl_would_be_software(Display* display) {
  for (const char* extension : {"DRI3", "DRI2", "NV-GLX"}) {
    int opcode = 0;
    int first_event = 0;
    int first_error = 0;
    if (XQueryExtension(display, extension, &opcode, &first_event, &first_error) != 0) return false;
  }
  return true;
}

// On Wayland the EGL display that SDL's renderer would draw through tells its device: Mesa
// marks its software rasteriser's as such. An EGL that cannot be had on this display at all
// leaves no OpenGL either. SDL has already made this display ready for the window (every
// window of SDL's on Wayland is an OpenGL window), and it stays SDL's: we only ask, and leave
// it as it is, for its renderer, should it make one.
bool wayland_opengl_would_be_software(wl_display* display) {
  const char* client = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
  if (!has_word(client, "EGL_EXT_device_query")) return false;
  const auto platform_display = reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(
      eglGetProcAddress("eglGetPlatformDisplayEXT"));
  const auto display_attribute = reinterpret_cast<PFNEGLQUERYDISPLAYATTRIBEXTPROC>(
      eglGetProcAddress("eglQueryDisplayAttribEXT"));
  const auto device_string = reinterpret_cast<PFNEGLQUERYDEVICESTRINGEXTPROC>(
      eglGetProcAddress("eglQueryDeviceStringEXT"));
  if (platform_display == nullptr || display_attribute == nullptr || device_string == nullptr)
    return false;
  const EGLDisplay egl = platform_display(EGL_PLATFORM_WAYLAND_EXT, display, nullptr);
  if (egl == EGL_NO_DISPLAY || eglInitialize(egl, nullptr, nullptr) != EGL_TRUE) return true;
  EGLAttrib device = 0;
  const bool software =
      display_attribute(egl, EGL_DEVICE_EXT, &device) == EGL_TRUE &&
      has_word(device_string(reinterpret_cast<EGLDeviceEXT>(device), EGL_EXTENSIONS),
               "EGL_MESA_device_software");
  return software;
}

}  // namespace

bool opengl_would_be_software(SDL_Window* window) {
  if (const char* asked = SDL_GetHint(SDL_HINT_RENDER_DRIVER); asked != nullptr && *asked != '\0')
    return false;
  SDL_SysWMinfo info;
  SDL_VERSION(&info.version);
  if (SDL_GetWindowWMInfo(window, &info) != SDL_TRUE) return false;
  if (info.subsystem == SDL_SYSWM_X11) return x_opengl_would_be_software(info.info.x11.display);
  if (info.subsystem == SDL_SYSWM_WAYLAND)
    return wayland_opengl_would_be_software(info.info.wl.display);
  return false;
}

}  // namespace quib::platform
