#pragma once
// One system-wide key combination.
//
// Threads: all calls come from the hot-key loop's single thread, which owns the registration
// (on X11 the grab lives on that thread's display connection).
//
// Absent: without a display registerKey() answers an error saying so (the App logs it and keeps
// running without a hot key); a null capability is treated the same way.
#include <cstdint>

#include "core/result.hpp"

namespace tulvo::os {

/// Modifier bits of a combination (the values the settings' text parses to).
inline constexpr uint32_t kHotkeyAlt = 0x0001;
inline constexpr uint32_t kHotkeyCtrl = 0x0002;
inline constexpr uint32_t kHotkeyShift = 0x0004;

class Hotkeys {
 public:
  virtual ~Hotkeys() = default;
  /// Registers `modifiers` + the key with virtual-key code `virtualKey` as the one hot key.
  /// Answers an error when it cannot (no display, unknown key, held by another program).
  virtual Status registerKey(uint32_t modifiers, uint32_t virtualKey) = 0;
  /// Drops the registration, if any.
  virtual void unregisterKey() = 0;
  /// Takes at most one pending event without blocking; answers true when it was a press of
  /// the registered combination. Every other event is discarded.
  virtual bool poll() = 0;
};

}  // namespace tulvo::os
