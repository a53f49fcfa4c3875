#include "os/fake/fake_screen.hpp"

namespace tulvo::os::fake {

class FakePickSession final : public PickSession {
 public:
  explicit FakePickSession(FakeScreen& s) : s_(s) {}
  ~FakePickSession() override {
    std::lock_guard lk(s_.mu_);
    --s_.open_;
    if (grabbed_) --s_.grabs_;
    s_.calls_.emplace_back("close");
  }

  bool leftButtonDown() override {
    std::lock_guard lk(s_.mu_);
    s_.calls_.emplace_back("button");
    if (s_.heldPolls_ <= 0) return false;
    --s_.heldPolls_;
    return true;
  }

  Status grab() override {
    std::lock_guard lk(s_.mu_);
    s_.calls_.emplace_back("grab");
    if (!s_.grabFailure_.empty()) return fail(s_.grabFailure_);
    if (!grabbed_) ++s_.grabs_;
    grabbed_ = true;
    return ok();
  }

  PickInput waitInput(std::chrono::milliseconds wait) override {
    std::function<void(std::chrono::milliseconds)> hook;
    {
      std::lock_guard lk(s_.mu_);
      s_.calls_.push_back("wait " + std::to_string(wait.count()));
      if (!s_.inputs_.empty()) {
        PickInput in = s_.inputs_.front();
        s_.inputs_.pop_front();
        return in;
      }
      hook = s_.onWait;
    }
    if (hook) hook(wait);
    return {};
  }

  Result<ScreenRgb> pixelAt(ScreenPoint p) override {
    std::lock_guard lk(s_.mu_);
    s_.calls_.push_back("pixel " + std::to_string(p.x) + "," + std::to_string(p.y));
    if (!s_.pixelFailure_.empty()) return fail(s_.pixelFailure_);
    auto it = s_.pixels_.find({p.x, p.y});
    return it == s_.pixels_.end() ? ScreenRgb{} : it->second;
  }

 private:
  FakeScreen& s_;
  bool grabbed_ = false;
};

Result<std::unique_ptr<PickSession>> FakeScreen::open() {
  std::lock_guard lk(mu_);
  calls_.emplace_back("open");
  if (!openFailure_.empty()) return fail(openFailure_);
  ++open_;
  return std::make_unique<FakePickSession>(*this);
}

void FakeScreen::setPixel(ScreenPoint p, ScreenRgb c) {
  std::lock_guard lk(mu_);
  pixels_[{p.x, p.y}] = c;
}
void FakeScreen::queueInput(PickInput in) {
  std::lock_guard lk(mu_);
  inputs_.push_back(in);
}
void FakeScreen::holdButton(int polls) {
  std::lock_guard lk(mu_);
  heldPolls_ = polls;
}
void FakeScreen::setOpenFailure(std::string e) {
  std::lock_guard lk(mu_);
  openFailure_ = std::move(e);
}
void FakeScreen::setGrabFailure(std::string e) {
  std::lock_guard lk(mu_);
  grabFailure_ = std::move(e);
}
void FakeScreen::setPixelFailure(std::string e) {
  std::lock_guard lk(mu_);
  pixelFailure_ = std::move(e);
}
int FakeScreen::openSessions() const {
  std::lock_guard lk(mu_);
  return open_;
}
bool FakeScreen::grabbed() const {
  std::lock_guard lk(mu_);
  return grabs_ > 0;
}
std::vector<std::string> FakeScreen::calls() const {
  std::lock_guard lk(mu_);
  return calls_;
}
}  // namespace tulvo::os::fake
