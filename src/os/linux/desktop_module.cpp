#include "os/linux/desktop_module.hpp"

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "core/logger.hpp"

namespace tulvo::os {

namespace {

std::once_flag gLoadOnce;
void* gHandle = nullptr;  // written once under gLoadOnce, never closed
std::string gError;        // likewise
std::atomic<bool> gDone{false};

void load() {
  std::filesystem::path file = desktopModulePath();
  if (file.empty()) {
    gError = "the executable's folder is unknown";
  } else {
    // RTLD_LAZY: binding every function of WebKitGTK's libraries up front costs the window
    // time; tests load with LD_BIND_NOW=1, so a symbol the executable lacks fails there.
    // RTLD_LOCAL: GTK stays out of the scope that later loads search.
    gHandle = dlopen(file.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!gHandle) {
      const char* why = dlerror();
      gError = why ? why : "cannot load " + file.string();
    }
  }
  std::error_code ec;
  if (gHandle) writeLog(kInfo, "desktop module %s loaded", file.c_str());
  else if (!file.empty() && !std::filesystem::exists(file, ec))
    writeLog(kInfo, "desktop module: %s not installed; running without GTK", file.c_str());
  else writeLog(kError, "desktop module: %s; running without GTK", gError.c_str());
  gDone.store(true, std::memory_order_release);
}

}  // namespace

std::filesystem::path desktopModulePath() {
  std::error_code ec;
  auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec || exe.empty()) return {};
  return exe.parent_path() / kDesktopModuleName;
}

void* desktopModuleSymbol(const char* name) {
  std::call_once(gLoadOnce, load);
  if (!gHandle) return nullptr;
  return dlsym(gHandle, name);
}

void preloadDesktopModule() {
  std::thread([] { std::call_once(gLoadOnce, load); }).detach();
}

const DesktopCapabilities* desktopCapabilities() {
  static const DesktopCapabilities* table = [] {
    auto* t =
        static_cast<const DesktopCapabilities*>(desktopModuleSymbol(kDesktopCapabilitiesSymbol));
    if (t && t->abi != kDesktopAbi) {
      writeLog(kError, "desktop module: made by another build (interface %d, wanted %d)", t->abi,
               kDesktopAbi);
      return static_cast<const DesktopCapabilities*>(nullptr);
    }
    return t;
  }();
  return table;
}

std::string desktopModuleError() {
  return gDone.load(std::memory_order_acquire) ? gError : std::string();
}

bool haveDesktopDisplay() {
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return (x && *x) || (w && *w);
}

}  // namespace tulvo::os
