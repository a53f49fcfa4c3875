#pragma once
// One-shot stop signal that background loops wait on instead of sleeping.
#include <chrono>
#include <condition_variable>
#include <mutex>

namespace tulvo {

class StopSignal {
 public:
  /// Fires the signal; later waits return at once. Safe to call more than once, from any thread.
  void stop() {
    {
      std::lock_guard lk(mu_);
      stopped_ = true;
    }
    cv_.notify_all();
  }
  bool stopped() const {
    std::lock_guard lk(mu_);
    return stopped_;
  }
  /// Waits up to `d`; answers true when the signal fired.
  template <class Rep, class Period>
  bool waitFor(std::chrono::duration<Rep, Period> d) const {
    std::unique_lock lk(mu_);
    return cv_.wait_for(lk, d, [&] { return stopped_; });
  }

 private:
  mutable std::mutex mu_;
  mutable std::condition_variable cv_;
  bool stopped_ = false;
};

}  // namespace tulvo
