/*
 * Shows the tray icon and moves its clicks from the platform's thread to a worker. Menu actions
 * only queue a click through post(); the worker takes them in order and runs the callbacks. Quit
 * is final: it discards waiting clicks, later ones are refused, and the worker ends after its
 * callback.
 */
#include "app/tray.hpp"

#include "app/app_icon.hpp"

namespace tulvo {

TrayController::TrayController(std::shared_ptr<os::Tray> tray, std::function<void()> show,
                               std::function<void()> quit)
    : tray_(std::move(tray)), show_(std::move(show)), quit_(std::move(quit)) {}

TrayController::~TrayController() {
  {
    std::lock_guard lk(mu_);
    stopping_ = true;
  }
  cv_.notify_all();
  if (thread_.joinable()) {
    // The quit callback may end the process from this very thread.
    if (thread_.get_id() == std::this_thread::get_id()) thread_.detach();
    else thread_.join();
  }
}

Status TrayController::start() {
  if (!tray_) return fail("no tray on this platform");
  if (!thread_.joinable()) thread_ = std::thread([this] { worker(); });
  os::TraySpec spec;
  spec.iconPng = std::string(appIconPng());
  spec.tooltip = kTrayTooltip;
  spec.items = {
      {kTrayShow, "Show the launcher (Alt+Space)", [this] { post(Click::kShow); }},
      {"", "", nullptr},
      {kTrayQuit, "Exit the application", [this] { post(Click::kQuit); }},
  };
  return tray_->show(std::move(spec));
}

void TrayController::remove() {
  {
    std::lock_guard lk(mu_);
    if (removed_) return;
    removed_ = true;
  }
  if (tray_) tray_->remove();
}

void TrayController::post(Click c) {
  {
    std::lock_guard lk(mu_);
    if (quitDone_) return;  // the wait ended with the first quit
    clicks_.push_back(c);
  }
  cv_.notify_all();
}

void TrayController::waitIdle() {
  std::unique_lock lk(mu_);
  idle_.wait(lk, [&] { return clicks_.empty() && !busy_; });
}

void TrayController::worker() {
  std::unique_lock lk(mu_);
  for (;;) {
    cv_.wait(lk, [&] { return stopping_ || !clicks_.empty(); });
    // An empty queue here means stopping_ is set. Clicks still queued at a stop are run first.
    if (clicks_.empty()) return;
    Click c = clicks_.front();
    clicks_.pop_front();
    if (c == Click::kQuit) {
      if (quitDone_) continue;
      quitDone_ = true;
      clicks_.clear();
    }
    busy_ = true;
    // The lock is released during the callback so that post() and remove() do not block on it;
    // busy_ keeps waitIdle() waiting meanwhile.
    lk.unlock();
    if (c == Click::kShow && show_) show_();
    if (c == Click::kQuit && quit_) quit_();
    lk.lock();
    busy_ = false;
    idle_.notify_all();
    if (quitDone_) return;
  }
}

}  // namespace tulvo
