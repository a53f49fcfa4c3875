// Placeholder until the desktop's overlay window lands: every show answers a clear error and
// nothing runs, so timers and reminders go on without the strip.
#include <mutex>

#include "os/linux/linux_os.hpp"

namespace tulvo::os {

namespace {

class UnavailableOverlay final : public OverlayWindow {
 public:
  Status show(const std::string&, int64_t, int64_t) override { return fail("overlay unavailable"); }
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

}  // namespace

std::shared_ptr<OverlayWindow> makeLinuxOverlayWindow() { return std::make_shared<UnavailableOverlay>(); }

}  // namespace tulvo::os
