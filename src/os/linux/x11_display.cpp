#include "os/linux/x11_display.hpp"

#include <X11/Xlib.h>

#include <mutex>

namespace tulvo::os {

Display* openX11Display(const char* name) {
  static std::mutex mu;
  std::lock_guard lock(mu);
  static const bool threads = XInitThreads() != 0;
  (void)threads;
  return XOpenDisplay(name);
}

}  // namespace tulvo::os
