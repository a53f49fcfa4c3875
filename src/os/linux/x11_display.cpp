#include "os/linux/x11_display.hpp"

#include <X11/Xlib.h>
#include <X11/Xlibint.h>
#undef min  // Xlibint.h's, which would break the standard library below
#undef max

#include <map>
#include <mutex>
#include <utility>

namespace tulvo::os {

Display* openX11Display(const char* name) {
  static std::mutex mu;
  std::lock_guard lock(mu);
  static const bool threads = XInitThreads() != 0;
  (void)threads;
  return XOpenDisplay(name);
}

namespace {

std::mutex gErrorsMu;
std::map<Display*, int> gErrors;  // the connections whose errors are kept, with the last one

// An extension's error hook runs before any process-wide handler and is the connection's own.
int keepError(Display* d, xError* e, XExtCodes*, int* ret) {
  {
    std::lock_guard lock(gErrorsMu);
    gErrors[d] = e->errorCode;
  }
  *ret = 0;
  return 1;  // handled: no other handler sees it
}

}  // namespace

void keepX11Errors(Display* d) {
  {
    std::lock_guard lock(gErrorsMu);
    gErrors[d] = 0;
  }
  XESetError(d, XAddExtension(d)->extension, keepError);
}

int takeX11Error(Display* d) {
  std::lock_guard lock(gErrorsMu);
  auto it = gErrors.find(d);
  if (it == gErrors.end()) return 0;
  return std::exchange(it->second, 0);
}

void closeX11Display(Display* d) {
  {
    std::lock_guard lock(gErrorsMu);
    gErrors.erase(d);
  }
  XCloseDisplay(d);
}

}  // namespace tulvo::os
