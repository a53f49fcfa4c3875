#pragma once
#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "os/screen.hpp"

namespace tulvo::os::fake {

/// A scripted screen: pixels from a table (black elsewhere), inputs from a queue. Once the queue
/// is empty every wait answers nothing and reports its length to onWait (tests advance a clock).
/// Made without a display (as in FakeOs) it fails to open, so no caller waits on it by accident.
class FakeScreen final : public Screen {
 public:
  explicit FakeScreen(bool hasDisplay = false)
      : openFailure_(hasDisplay ? "" : "screen colour picking needs a display") {}
  Result<std::unique_ptr<PickSession>> open() override;

  void setPixel(ScreenPoint p, ScreenRgb c);
  /// The next inputs, in order.
  void queueInput(PickInput in);
  /// leftButtonDown() answers true this many times before it answers false.
  void holdButton(int polls);
  /// While set, open() / grab() / pixelAt() fail with these errors.
  void setOpenFailure(std::string e);
  void setGrabFailure(std::string e);
  void setPixelFailure(std::string e);
  std::function<void(std::chrono::milliseconds)> onWait;

  /// Sessions still open, and whether any of them holds the grab.
  int openSessions() const;
  bool grabbed() const;
  /// Every call in order: "open", "button", "grab", "wait <ms>", "pixel x,y", "close".
  std::vector<std::string> calls() const;

 private:
  friend class FakePickSession;
  mutable std::mutex mu_;
  std::map<std::pair<int, int>, ScreenRgb> pixels_;
  std::deque<PickInput> inputs_;
  int heldPolls_ = 0;
  int open_ = 0;
  int grabs_ = 0;
  std::string openFailure_, grabFailure_, pixelFailure_;
  std::vector<std::string> calls_;
};

}  // namespace tulvo::os::fake
