#pragma once
#include <mutex>
#include <string>
#include <vector>

#include "os/overlay_window.hpp"

namespace tulvo::os::fake {

/// Keeps the overlay's state in memory; click() stands for the user dismissing the window.
class FakeOverlayWindow final : public OverlayWindow {
 public:
  Status show(const std::string& label, int64_t totalSec, int64_t remainingSec) override;
  void update(const std::string& label, int64_t totalSec, int64_t remainingSec) override;
  void hide() override;
  void setLook(const OverlayLook& look) override;
  OverlayLook look() const override;
  bool running() const override;

  void click();
  std::string label() const;
  int64_t total() const;
  int64_t remaining() const;
  /// Every call that changed something: "show|label|total|remaining", "update|...", "hide".
  std::vector<std::string> calls() const;
  /// While set, show() fails with this error and no window opens.
  void setFailure(std::string error);

 private:
  mutable std::mutex mu_;
  bool running_ = false;
  std::string label_;
  int64_t total_ = 0, remaining_ = 0;
  OverlayLook look_;
  std::vector<std::string> calls_;
  std::string failure_;
};

}  // namespace tulvo::os::fake
