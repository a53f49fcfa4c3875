#include "os/gtk/gtk_main.hpp"

#include <glib.h>
#include <gtk/gtk.h>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

namespace tulvo::os {

namespace {

std::atomic<bool> gReady{false};
std::atomic<bool> gShellClaimed{false};
std::atomic<bool> gBackgroundStarted{false};
std::thread::id gMainId;

// Jobs for the GTK thread pass through a queue under a std::mutex rather than inside the idle
// source: GLib's own locking is invisible to race detectors, this hand-over is not. One idle
// source per job, so they run in the order posted.
std::mutex gJobsMu;
std::deque<std::function<void()>> gJobs;

gboolean runJob(gpointer) {
  std::function<void()> fn;
  {
    std::lock_guard lk(gJobsMu);
    if (gJobs.empty()) return G_SOURCE_REMOVE;
    fn = std::move(gJobs.front());
    gJobs.pop_front();
  }
  fn();
  return G_SOURCE_REMOVE;
}

// Without the window shell (serve mode) on a desktop, GTK runs on a thread of its own so the
// clipboard, the overlay and the tray still work there.
void startBackgroundGtk() {
  static std::once_flag once;
  std::call_once(once, [] {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    if (!((x && *x) || (w && *w))) return;
    gBackgroundStarted = true;
    struct Init {
      std::mutex mu;
      std::condition_variable cv;
      bool done = false;
    };
    auto init = std::make_shared<Init>();
    std::thread([init] {
      bool up = gtk_init_check(nullptr, nullptr);
      if (up) markGtkMainThread();
      {
        std::lock_guard lk(init->mu);
        init->done = true;
      }
      init->cv.notify_all();
      if (up) gtk_main();
    }).detach();
    std::unique_lock lk(init->mu);
    init->cv.wait_for(lk, std::chrono::seconds(5), [&] { return init->done; });
  });
}

}  // namespace

bool claimGtkForShell() {
  gShellClaimed = true;
  return !gBackgroundStarted;
}

void markGtkMainThread() {
  gMainId = std::this_thread::get_id();
  gReady = true;
}

bool gtkAvailable() {
  if (gReady) return true;
  if (gShellClaimed) return false;  // the window shell owns GTK, or could not start it
  startBackgroundGtk();
  return gReady;
}

bool onGtkMainThread() { return gReady && std::this_thread::get_id() == gMainId; }

void runOnGtkMain(std::function<void()> fn) {
  if (onGtkMainThread()) {
    fn();
    return;
  }
  // An idle source, never g_main_context_invoke: that would run the job on the calling thread
  // whenever the loop is between iterations.
  {
    std::lock_guard lk(gJobsMu);
    gJobs.push_back(std::move(fn));
  }
  g_idle_add_full(G_PRIORITY_HIGH, &runJob, nullptr, nullptr);
}

bool runOnGtkMainAndWait(std::function<void()> fn, std::chrono::milliseconds timeout) {
  if (!gtkAvailable()) return false;
  if (onGtkMainThread()) {
    fn();
    return true;
  }
  struct State {
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
  };
  auto st = std::make_shared<State>();
  runOnGtkMain([st, fn = std::move(fn)] {
    fn();
    std::lock_guard lk(st->mu);
    st->done = true;
    st->cv.notify_all();
  });
  std::unique_lock lk(st->mu);
  return st->cv.wait_for(lk, timeout, [&] { return st->done; });
}

}  // namespace tulvo::os
