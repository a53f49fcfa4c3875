#include "personal/list_store.hpp"

#include "core/logger.hpp"

namespace tulvo::personal {

Status QueuedSave::writeLocked() {
  // Cleared before the snapshot: a change made after this point queues a save of its own.
  pending_ = false;
  return writeStoreJson(file_, snapshot_(), -1);
}

void QueuedSave::queue() {
  if (pending_.exchange(true)) return;
  background_([this] { (void)save(); });  // save() logs its own failure
}

Status QueuedSave::save() {
  auto held = lock();
  auto st = writeLocked();
  if (!st) writeLog(kError, "%s: save failed: %s", storeName_.c_str(), st.error().c_str());
  return st;
}

}  // namespace tulvo::personal
