#pragma once
// A real HTTP server on 127.0.0.1 standing in for a web service. Register handlers, then point
// the setting's base address at url().
#include <httplib.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace tulvo::test {

class FakeService {
 public:
  FakeService();
  ~FakeService();
  /// "http://127.0.0.1:<port>"
  std::string url() const;
  httplib::Server& server() { return server_; }
  /// Starts serving (call after registering handlers).
  void start();

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

/// Holds a handler back until the test lets it go: open(), or the gate going away. Declare it
/// after the server, so it opens before the server waits for its handlers to end.
class Gate {
 public:
  ~Gate() { open(); }
  void open() {
    {
      std::lock_guard lk(state_->mu);
      state_->open = true;
    }
    state_->cv.notify_all();
  }
  /// In a handler: returns once opened, or after `limit`.
  void wait(std::chrono::milliseconds limit = std::chrono::minutes(1)) const {
    auto st = state_;  // the handler may outlive the gate by a moment
    std::unique_lock lk(st->mu);
    st->cv.wait_for(lk, limit, [&] { return st->open; });
  }

 private:
  struct State {
    std::mutex mu;
    std::condition_variable cv;
    bool open = false;
  };
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace tulvo::test
