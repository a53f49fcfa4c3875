#include "os/fake/fake_hotkeys.hpp"

#include <algorithm>

namespace tulvo::os::fake {

Status FakeHotkeys::registerKey(uint32_t modifiers, uint32_t virtualKey) {
  std::lock_guard lk(mu_);
  Grab g{modifiers, virtualKey};
  if (std::find(held_.begin(), held_.end(), g) != held_.end())
    return fail("the combination is already held by another program");
  current_ = g;
  history_.push_back(g);
  return ok();
}

void FakeHotkeys::unregisterKey() {
  std::lock_guard lk(mu_);
  current_.reset();
}

bool FakeHotkeys::poll() {
  std::lock_guard lk(mu_);
  if (events_.empty()) return false;
  Grab e = events_.front();
  events_.pop_front();
  return current_ && *current_ == e;
}

void FakeHotkeys::press(uint32_t modifiers, uint32_t key) {
  std::lock_guard lk(mu_);
  events_.push_back({modifiers, key});
}

void FakeHotkeys::holdElsewhere(uint32_t modifiers, uint32_t key) {
  std::lock_guard lk(mu_);
  held_.push_back({modifiers, key});
}

std::optional<FakeHotkeys::Grab> FakeHotkeys::current() const {
  std::lock_guard lk(mu_);
  return current_;
}

std::vector<FakeHotkeys::Grab> FakeHotkeys::history() const {
  std::lock_guard lk(mu_);
  return history_;
}

Status FakeTray::show(TraySpec spec) {
  std::lock_guard lk(mu_);
  spec_ = std::move(spec);
  return ok();
}

void FakeTray::remove() {
  std::lock_guard lk(mu_);
  spec_ = {};
  ++removals_;
}

TraySpec FakeTray::shown() const {
  std::lock_guard lk(mu_);
  return spec_;
}

int FakeTray::removals() const {
  std::lock_guard lk(mu_);
  return removals_;
}

bool FakeTray::click(const std::string& title) {
  std::function<void()> cb;
  {
    std::lock_guard lk(mu_);
    for (const auto& it : spec_.items)
      if (!it.title.empty() && it.title == title) cb = it.onClick;
  }
  if (!cb) return false;
  cb();
  return true;
}

}  // namespace tulvo::os::fake
