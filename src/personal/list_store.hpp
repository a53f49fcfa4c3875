#pragma once
// What the notes, snippets, timers and reminders stores share: reading their list file at start
// (damage handled by one table, below) and, for timers and reminders, the queued background save.
#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "core/fileutil.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "personal/notifications.hpp"
#include "personal/record_io.hpp"

namespace tulvo::personal {

/// What decoding one element of a list file found.
enum class RecordFate {
  kKeep,     // a sound record the store still needs
  kDrop,     // a sound record the store no longer needs (a timer run out, a reminder fired)
  kDamaged,  // not a record of this store
};

template <class T>
struct DecodedList {
  std::vector<T> records;  // the kept ones, in file order
  bool isArray = false;
  size_t damaged = 0;  // elements of the wrong shape
};

/// Each element of `arr` through `decodeOne(element, record) -> RecordFate`. Pure.
template <class T, class DecodeOne>
DecodedList<T> decodeList(const json& arr, DecodeOne&& decodeOne) {
  DecodedList<T> out;
  if (!arr.is_array()) return out;
  out.isArray = true;
  out.records.reserve(arr.size());
  for (const auto& e : arr) {
    T r;
    switch (e.is_object() ? decodeOne(e, r) : RecordFate::kDamaged) {
      case RecordFate::kKeep: out.records.push_back(std::move(r)); break;
      case RecordFate::kDrop: break;
      case RecordFate::kDamaged: ++out.damaged; break;
    }
  }
  return out;
}

/// What a store keeps of a list file with an element of the wrong shape.
enum class OnDamagedRecord {
  kRejectFile,   // nothing: the file is not half read (notes)
  kKeepTheRest,  // every other element (snippets, timers, reminders)
};

/// A list file read at start. Damage never costs the user's data: a damaged file is set aside
/// once under a name no save writes (keepCorruptCopy: <name>.corrupt) before the store can
/// write its name again.
///
///   the file                               notes        snippets, timers, reminders
///   missing                                empty list   empty list
///   unreadable, over kMaxStoreBytes,
///   not JSON, nested too deep, not a list  set aside, empty list (every store)
///   an element of the wrong shape          set aside,   set aside, the other elements kept
///                                          empty list
///
/// Sound records a store no longer needs (kDrop) are left out without setting the file aside;
/// timers and reminders then remove a sound file with nothing left in it, or write back what
/// is kept.
template <class T>
struct LoadedList {
  std::vector<T> records;
  bool sound = true;  // false: the file was damaged (and set aside if it could be)
};

template <class T, class DecodeOne>
LoadedList<T> loadListFile(const std::filesystem::path& file, OnDamagedRecord onDamaged,
                           DecodeOne&& decodeOne) {
  LoadedList<T> out;
  std::error_code ec;
  bool present = std::filesystem::exists(file, ec) || ec;
  auto parsed = readStoreJson(file);  // sets an unreadable or unparsable file aside itself
  if (!parsed) {
    out.sound = !present;
    return out;
  }
  auto list = decodeList<T>(*parsed, decodeOne);
  bool reject = !list.isArray || (list.damaged && onDamaged == OnDamagedRecord::kRejectFile);
  out.sound = !reject && list.damaged == 0;
  if (!out.sound) keepCorruptCopy(file);
  if (!reject) out.records = std::move(list.records);
  return out;
}

/// The save of a list store that changes in the background too (timers, reminders): one
/// writer of the file at a time, and at most one background save waiting.
class QueuedSave {
 public:
  /// `snapshot` answers the list as it is to be stored; it is called with the save lock held.
  QueuedSave(std::filesystem::path file, std::string storeName, Background background,
             std::function<json()> snapshot)
      : file_(std::move(file)),
        storeName_(std::move(storeName)),
        background_(std::move(background)),
        snapshot_(std::move(snapshot)) {}

  /// The save lock. A page call holds it from its change to the end of its write, so no other
  /// save stores the change before it is known whether it stays.
  [[nodiscard]] std::unique_lock<std::mutex> lock() { return std::unique_lock(mu_); }
  /// Writes the list now; the caller holds lock(). Answers the write's error.
  Status writeLocked();
  /// Queues one save on the background runner; one queued save covers every change made
  /// before it runs. Nobody waits for it: a failure is logged, and the next change saves again.
  void queue();
  /// Takes the lock and writes now, logging a failure.
  Status save();

 private:
  std::filesystem::path file_;
  std::string storeName_;  // for the log
  Background background_;
  std::function<json()> snapshot_;
  std::mutex mu_;                      // one writer of the file at a time
  std::atomic<bool> pending_{false};   // a save is queued and has not started
};

}  // namespace tulvo::personal
