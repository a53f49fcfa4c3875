// Hot key, tray, countdown overlay and colour picking belong to the desktop window, which runs
// its own message loop; without it they answer a clear error (serve mode needs none of them).
#include <mutex>

#include "os/win32/win32_os.hpp"

namespace tulvo::os {
namespace {

constexpr const char* kNoWindow = "needs the desktop window";

class NoHotkeys final : public Hotkeys {
 public:
  Status registerKey(uint32_t, uint32_t) override { return fail(std::string("hot key ") + kNoWindow); }
  void unregisterKey() override {}
  bool poll() override { return false; }
};

class NoTray final : public Tray {
 public:
  Status show(TraySpec) override { return fail(std::string("tray icon ") + kNoWindow); }
  void remove() override {}
};

class NoOverlay final : public OverlayWindow {
 public:
  Status show(const std::string&, int64_t, int64_t) override {
    return fail(std::string("countdown overlay ") + kNoWindow);
  }
  void update(const std::string&, int64_t, int64_t) override {}
  void hide() override {}
  void setLook(const OverlayLook& look) override {
    std::lock_guard lk(mu_);
    look_ = look;
  }
  OverlayLook look() const override {
    std::lock_guard lk(mu_);
    return look_;
  }
  bool running() const override { return false; }

 private:
  mutable std::mutex mu_;
  OverlayLook look_;
};

class NoScreen final : public Screen {
 public:
  Result<std::unique_ptr<PickSession>> open() override {
    return fail(std::string("colour picking ") + kNoWindow);
  }
};

}  // namespace

std::shared_ptr<Hotkeys> makeWin32Hotkeys() { return std::make_shared<NoHotkeys>(); }
std::shared_ptr<Tray> makeWin32Tray() { return std::make_shared<NoTray>(); }
std::shared_ptr<OverlayWindow> makeWin32OverlayWindow() { return std::make_shared<NoOverlay>(); }
std::shared_ptr<Screen> makeWin32Screen() { return std::make_shared<NoScreen>(); }

}  // namespace tulvo::os
