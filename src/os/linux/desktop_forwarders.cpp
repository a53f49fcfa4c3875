// The clipboard, the tray and the countdown strip of the Linux bundle: each stands in for the
// desktop module's capability and loads the module on its first use with a display. Until then,
// and for good without a display or without the module, they answer what a session without a
// desktop answers.
#include <mutex>

#include "os/linux/desktop_module.hpp"
#include "os/linux/linux_os.hpp"

namespace tulvo::os {

namespace {

// The module's capability, made on the first get() that finds a display and the module.
template <class T>
class FromModule {
 public:
  using Factory = std::shared_ptr<T> (*DesktopCapabilities::*)();
  explicit FromModule(Factory f) : factory_(f) {}

  T* get() {
    std::call_once(once_, [this] {
      if (!haveDesktopDisplay()) return;
      const DesktopCapabilities* caps = desktopCapabilities();
      if (caps && caps->*factory_) impl_ = (caps->*factory_)();
    });
    return impl_.get();
  }

 private:
  Factory factory_;
  std::once_flag once_;
  std::shared_ptr<T> impl_;  // written once under once_
};

class ModuleClipboard final : public Clipboard {
 public:
  uint64_t sequence() override {
    auto* c = impl_.get();
    return c ? c->sequence() : 0;
  }
  bool available(ClipFormat f) override {
    auto* c = impl_.get();
    return c && c->available(f);
  }
  Result<std::string> readText() override {
    auto* c = impl_.get();
    return c ? c->readText() : fail(kClipboardUnavailable);
  }
  Result<std::vector<std::string>> readFiles() override {
    auto* c = impl_.get();
    return c ? c->readFiles() : fail(kClipboardUnavailable);
  }
  Result<std::string> readImageData(ClipFormat f) override {
    auto* c = impl_.get();
    return c ? c->readImageData(f) : fail(kClipboardUnavailable);
  }
  Status writeText(const std::string& text) override {
    auto* c = impl_.get();
    return c ? c->writeText(text) : fail(kClipboardUnavailable);
  }
  Status writeFiles(const std::vector<std::string>& paths) override {
    auto* c = impl_.get();
    return c ? c->writeFiles(paths) : fail(kClipboardUnavailable);
  }
  Status writePng(const std::string& png) override {
    auto* c = impl_.get();
    return c ? c->writePng(png) : fail(kClipboardUnavailable);
  }

 private:
  FromModule<Clipboard> impl_{&DesktopCapabilities::makeClipboard};
};

class ModuleTray final : public Tray {
 public:
  Status show(TraySpec spec) override {
    auto* t = impl_.get();
    return t ? t->show(std::move(spec)) : fail("no desktop session for a tray icon");
  }
  void remove() override {
    if (auto* t = impl_.get()) t->remove();
  }

 private:
  FromModule<Tray> impl_{&DesktopCapabilities::makeTray};
};

class ModuleOverlay final : public OverlayWindow {
 public:
  Status show(const std::string& label, int64_t totalSec, int64_t remainingSec) override {
    auto* o = impl();
    return o ? o->show(label, totalSec, remainingSec)
             : fail("overlay unavailable: no desktop session");
  }
  void update(const std::string& label, int64_t totalSec, int64_t remainingSec) override {
    if (auto* o = impl()) o->update(label, totalSec, remainingSec);
  }
  void hide() override {
    if (auto* o = impl()) o->hide();
  }
  // A look alone needs no window: it reaches the module's strip once one is made, so setting it
  // at start-up does not load the module.
  void setLook(const OverlayLook& look) override {
    bool made;
    {
      std::lock_guard lk(mu_);
      look_ = look;
      made = made_;
    }
    if (made)
      if (auto* o = impl()) o->setLook(look);
  }
  OverlayLook look() const override {
    std::lock_guard lk(mu_);
    return look_;
  }
  bool running() const override {
    auto* o = const_cast<ModuleOverlay*>(this)->impl();
    return o && o->running();
  }

 private:
  // The look set before the module's window existed is handed to it when it is made.
  OverlayWindow* impl() {
    OverlayWindow* o = impl_.get();
    std::call_once(lookOnce_, [&] {
      std::lock_guard lk(mu_);
      made_ = true;
      if (o) o->setLook(look_);
    });
    return o;
  }

  FromModule<OverlayWindow> impl_{&DesktopCapabilities::makeOverlay};
  std::once_flag lookOnce_;
  mutable std::mutex mu_;
  OverlayLook look_;
  bool made_ = false;  // impl() ran: later looks go to the module's strip
};

}  // namespace

std::shared_ptr<Clipboard> makeLinuxClipboard() { return std::make_shared<ModuleClipboard>(); }
std::shared_ptr<Tray> makeLinuxTray() { return std::make_shared<ModuleTray>(); }
std::shared_ptr<OverlayWindow> makeLinuxOverlayWindow() {
  return std::make_shared<ModuleOverlay>();
}

}  // namespace tulvo::os
