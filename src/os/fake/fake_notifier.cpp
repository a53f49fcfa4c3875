#include "os/fake/fake_notifier.hpp"

namespace tulvo::os::fake {

Status FakeNotifier::notify(const std::string& title, const std::string& body) {
  std::lock_guard lk(mu_);
  notes_.push_back({title, body});
  if (!failure_.empty()) return fail(failure_);
  return ok();
}
Status FakeNotifier::beep() {
  std::lock_guard lk(mu_);
  ++beeps_;
  if (!failure_.empty()) return fail(failure_);
  return ok();
}
std::vector<FakeNotifier::Note> FakeNotifier::notes() const {
  std::lock_guard lk(mu_);
  return notes_;
}
int FakeNotifier::beeps() const {
  std::lock_guard lk(mu_);
  return beeps_;
}
void FakeNotifier::setFailure(std::string error) {
  std::lock_guard lk(mu_);
  failure_ = std::move(error);
}

}  // namespace tulvo::os::fake
