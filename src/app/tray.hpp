#pragma once
// The tray icon's menu and its clicks. The platform delivers clicks on its UI thread; the
// callbacks run on a thread of this controller, so they may block or end the process.
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "os/tray.hpp"

namespace tulvo {

inline constexpr const char* kTrayTooltip = "Tulvo — Quick Launcher (Alt+Space)";
inline constexpr const char* kTrayShow = "Show Tulvo";
inline constexpr const char* kTrayQuit = "Quit Tulvo";

class TrayController {
 public:
  TrayController(std::shared_ptr<os::Tray> tray, std::function<void()> show,
                 std::function<void()> quit);
  ~TrayController();
  TrayController(const TrayController&) = delete;
  TrayController& operator=(const TrayController&) = delete;

  /// Shows the icon with "Show Tulvo", a separator and "Quit Tulvo"; returns at once.
  Status start();
  /// Removes the icon once; later calls do nothing.
  void remove();
  /// Blocks until every click delivered so far has run its callback (for tests).
  void waitIdle();

 private:
  enum class Click { kShow, kQuit };
  void post(Click c);
  void worker();

  std::shared_ptr<os::Tray> tray_;
  std::function<void()> show_, quit_;
  std::mutex mu_;
  std::condition_variable cv_, idle_;
  std::deque<Click> clicks_;
  bool busy_ = false, stopping_ = false, quitDone_ = false, removed_ = false;
  std::thread thread_;
};

}  // namespace tulvo
