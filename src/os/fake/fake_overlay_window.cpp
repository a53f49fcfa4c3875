#include "os/fake/fake_overlay_window.hpp"

namespace tulvo::os::fake {

namespace {
std::string entry(const char* what, const std::string& label, int64_t total, int64_t remaining) {
  return std::string(what) + "|" + label + "|" + std::to_string(total) + "|" +
         std::to_string(remaining);
}
}  // namespace

Status FakeOverlayWindow::show(const std::string& label, int64_t totalSec, int64_t remainingSec) {
  std::lock_guard lk(mu_);
  if (!failure_.empty()) return fail(failure_);
  running_ = true;
  label_ = label;
  total_ = totalSec;
  remaining_ = remainingSec;
  calls_.push_back(entry("show", label, totalSec, remainingSec));
  return ok();
}
void FakeOverlayWindow::update(const std::string& label, int64_t totalSec, int64_t remainingSec) {
  std::lock_guard lk(mu_);
  if (!running_) return;
  label_ = label;
  total_ = totalSec;
  remaining_ = remainingSec;
  calls_.push_back(entry("update", label, totalSec, remainingSec));
}
void FakeOverlayWindow::hide() {
  std::lock_guard lk(mu_);
  if (!running_) return;
  running_ = false;
  calls_.emplace_back("hide");
}
void FakeOverlayWindow::setLook(const OverlayLook& look) {
  std::lock_guard lk(mu_);
  look_ = look;
}
OverlayLook FakeOverlayWindow::look() const {
  std::lock_guard lk(mu_);
  return look_;
}
bool FakeOverlayWindow::running() const {
  std::lock_guard lk(mu_);
  return running_;
}
void FakeOverlayWindow::click() {
  std::lock_guard lk(mu_);
  running_ = false;
}
std::string FakeOverlayWindow::label() const {
  std::lock_guard lk(mu_);
  return label_;
}
int64_t FakeOverlayWindow::total() const {
  std::lock_guard lk(mu_);
  return total_;
}
int64_t FakeOverlayWindow::remaining() const {
  std::lock_guard lk(mu_);
  return remaining_;
}
std::vector<std::string> FakeOverlayWindow::calls() const {
  std::lock_guard lk(mu_);
  return calls_;
}
void FakeOverlayWindow::setFailure(std::string error) {
  std::lock_guard lk(mu_);
  failure_ = std::move(error);
}

}  // namespace tulvo::os::fake
