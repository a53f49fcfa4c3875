/*
 * Carries closures from other threads to the GTK loop as one-shot idle sources. Each queued job
 * lives on the heap until GLib's destroy callback deletes it. The loop's thread must be marked
 * first; the waiting variant then blocks on a state it shares with the job.
 */
#include "os/linux/gtk_main.hpp"

#include <glib.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace tulvo::os {

namespace {

std::atomic<bool> gReady{false};
std::thread::id gMainId;

struct Job {
  std::function<void()> fn;
};

gboolean runJob(gpointer data) {
  static_cast<Job*>(data)->fn();
  return G_SOURCE_REMOVE;
}

void freeJob(gpointer data) { delete static_cast<Job*>(data); }

}  // namespace

void markGtkMainThread() {
  // The id is written before the atomic flag, and readers test the flag first, so they don't see a
  // half-set id.
  gMainId = std::this_thread::get_id();
  gReady = true;
}

bool gtkAvailable() { return gReady.load(); }

bool onGtkMainThread() { return gReady && std::this_thread::get_id() == gMainId; }

void runOnGtkMain(std::function<void()> fn) {
  if (onGtkMainThread()) {
    fn();
    return;
  }
  // An idle source, never g_main_context_invoke: that would run the job on the calling thread
  // whenever the loop is between iterations.
  g_idle_add_full(G_PRIORITY_HIGH, &runJob, new Job{std::move(fn)}, &freeJob);
}

bool runOnGtkMainAndWait(std::function<void()> fn, std::chrono::milliseconds timeout) {
  if (!gReady) return false;
  if (onGtkMainThread()) {
    fn();
    return true;
  }
  struct State {
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
  };
  // Shared ownership: after a time-out the job may still run and set `done`, when the waiter's
  // stack frame is gone.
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
