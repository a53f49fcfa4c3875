#pragma once
// In-memory hot keys: registrations are recorded, presses are queued by the test.
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "os/hotkeys.hpp"
#include "os/tray.hpp"

namespace tulvo::os::fake {

class FakeHotkeys final : public Hotkeys {
 public:
  struct Grab {
    uint32_t modifiers, key;
    bool operator==(const Grab&) const = default;
  };
  Status registerKey(uint32_t modifiers, uint32_t virtualKey) override;
  void unregisterKey() override;
  bool poll() override;

  /// Queues one event: a press of (modifiers, key), delivered by a later poll().
  void press(uint32_t modifiers, uint32_t key);
  /// Combinations another program holds: registering one fails.
  void holdElsewhere(uint32_t modifiers, uint32_t key);
  /// The current registration, if any.
  std::optional<Grab> current() const;
  /// Every successful registration, in order.
  std::vector<Grab> history() const;

 private:
  mutable std::mutex mu_;
  std::optional<Grab> current_;
  std::vector<Grab> history_, held_;
  std::deque<Grab> events_;
};

class FakeTray final : public Tray {
 public:
  Status show(TraySpec spec) override;
  void remove() override;
  /// The TraySpec last shown; empty items when removed or never shown.
  TraySpec shown() const;
  int removals() const;
  /// Clicks the item with this title (runs its callback on the calling thread).
  bool click(const std::string& title);

 private:
  mutable std::mutex mu_;
  TraySpec spec_;
  int removals_ = 0;
};

}  // namespace tulvo::os::fake
