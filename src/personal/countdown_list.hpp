#pragma once
// What the timer and reminder stores share: a list of records with ids, kept in a JSON file that
// is saved in the background, the dependencies that alert the user, and the loop that checks the
// list once a second. Each store adds what its records mean: when one is due and what it shows.
//
// Lock order: mu_ may be held while calling into the overlay (which takes its own lock), never
// the reverse; the save lock is taken before mu_.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <shared_mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "core/clock.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "core/stop_signal.hpp"
#include "os/overlay_window.hpp"
#include "personal/list_store.hpp"
#include "personal/notifications.hpp"
#include "personal/record_io.hpp"

namespace tulvo::personal {

/// `T` has a `std::string id`. A store derived from it calls shutdown() first in its destructor,
/// so the loop never runs into a half-destroyed store.
template <class T>
class CountdownList {
 public:
  CountdownList(const CountdownList&) = delete;
  CountdownList& operator=(const CountdownList&) = delete;

  /// Loads the file, then checks once a second on a thread of its own until the stop signal.
  void start() {
    if (loop_.joinable()) return;  // started already
    load();
    loop_ = std::thread([this] {
      while (!stop_->waitFor(std::chrono::seconds(1))) check();
    });
  }
  /// Signals the loop to end (returns at once).
  void stop() { stop_->stop(); }
  /// Signals the loop and waits for it to finish its current pass.
  void shutdown() {
    stop_->stop();
    if (loop_.joinable()) loop_.join();
  }

  /// Reads the file, keeping the records still to come (damage: personal/list_store.hpp); the
  /// kept ones are written back, and a file with none left is removed.
  virtual void load() = 0;
  /// One pass of the check loop.
  virtual void check() = 0;

 protected:
  CountdownList(std::filesystem::path dataFile, const char* storeName, const char* idPrefix,
                const Clock& clock, std::shared_ptr<os::OverlayWindow> overlay,
                std::shared_ptr<Notifications> notifications, Background background,
                std::shared_ptr<StopSignal> stop)
      : ids_(idPrefix),
        stop_(stop ? std::move(stop) : std::make_shared<StopSignal>()),
        dataFile_(std::move(dataFile)),
        clock_(clock),
        overlay_(std::move(overlay)),
        notifications_(std::move(notifications)),
        background_(std::move(background)),
        saver_(dataFile_, storeName, background_, [this] { return storedList(); }) {}
  virtual ~CountdownList() = default;

  /// What the file holds: the records still to come.
  virtual json storedList() const = 0;

  /// Gives `r` a fresh id, appends it and saves before answering; a failed save takes it out
  /// again and answers the error. The save lock is held from the change to the end of its
  /// write: no other save stores the record before it is known whether it stays.
  Status addSaved(T& r) {
    auto saving = saver_.lock();
    {
      std::unique_lock lk(mu_);
      r.id = ids_.next(clock_.unixMillis());
      items_.push_back(r);
    }
    if (auto st = saver_.writeLocked(); !st) {
      std::unique_lock lk(mu_);
      std::erase_if(items_, [&](const T& x) { return x.id == r.id; });
      return st;
    }
    return ok();
  }

  /// Removes the record `id` and saves; a failed save puts it back where it was and answers the
  /// error. False when there is no such record. `removedLocked` runs with mu_ held, right after
  /// the removal.
  Result<bool> removeSaved(const std::string& id, const std::function<void()>& removedLocked = {}) {
    auto saving = saver_.lock();
    size_t at = 0;
    T removed;
    {
      std::unique_lock lk(mu_);
      auto it = std::find_if(items_.begin(), items_.end(), [&](const T& r) { return r.id == id; });
      if (it == items_.end()) return false;
      at = size_t(it - items_.begin());
      removed = *it;
      items_.erase(it);
      if (removedLocked) removedLocked();
    }
    if (auto st = saver_.writeLocked(); !st) {
      std::unique_lock lk(mu_);
      items_.insert(items_.begin() + ptrdiff_t(std::min(at, items_.size())), std::move(removed));
      return fail(st.error());
    }
    return true;
  }

  /// The end of load(): the kept records go before any added meanwhile, with ids that repeat
  /// none, and are written back. The stored file goes only once nothing in it is worth keeping;
  /// a kept list replaces it through the atomic save, so a crash right after start loses nothing.
  void keepLoaded(LoadedList<T>& loaded) {
    std::vector<T>& kept = loaded.records;
    if (kept.empty()) {
      std::error_code ec;
      if (loaded.sound) std::filesystem::remove(dataFile_, ec);  // a damaged one is kept aside
      return;
    }
    {
      std::unique_lock lk(mu_);
      for (const auto& r : items_) ids_.observe(r.id);
      ids_.adopt(kept, &T::id, clock_.unixMillis());
      items_.insert(items_.begin(), std::make_move_iterator(kept.begin()),
                    std::make_move_iterator(kept.end()));
    }
    saver_.queue();
  }

  mutable std::shared_mutex mu_;
  std::vector<T> items_;  // under mu_
  IdSequence ids_;  // under mu_
  std::shared_ptr<StopSignal> stop_;

  std::filesystem::path dataFile_;
  const Clock& clock_;
  std::shared_ptr<os::OverlayWindow> overlay_;
  std::shared_ptr<Notifications> notifications_;
  Background background_;
  QueuedSave saver_;

 private:
  std::thread loop_;
};

}  // namespace tulvo::personal
