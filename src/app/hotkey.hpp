#pragma once
// The global hot key: the combination text of the settings, the one-slot change channel and
// the loop that owns the registration and calls back on each press.
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "core/stop_signal.hpp"
#include "os/hotkeys.hpp"

namespace tulvo {

struct HotkeyCombo {
  uint32_t modifiers = 0;  // os::kHotkeyAlt | kHotkeyCtrl | kHotkeyShift
  uint32_t key = 0;        // virtual-key code
  bool operator==(const HotkeyCombo&) const = default;
};

/// The 67 key words (lower case) and their virtual-key codes.
const std::map<std::string, uint32_t>& hotkeyKeyNames();

/// "ctrl + shift + k" → (Ctrl|Shift, 'K'). Never fails: a text naming no key gives Alt+Space.
/// Pure; thread-safe.
HotkeyCombo parseHotkey(std::string_view text);

/// A queue with room for exactly one combination text. Sending never blocks (a full channel
/// refuses), receiving never blocks. Thread-safe.
class HotkeyChannel {
 public:
  bool trySend(std::string text);
  std::optional<std::string> tryReceive();

 private:
  std::mutex mu_;
  std::optional<std::string> slot_;
};

/// Asks the running loop to replace its registration. False when the text has no key (cannot
/// happen with the Alt+Space fallback) or an earlier request still waits in the channel.
bool reregisterHotkey(HotkeyChannel& channel, const std::string& text);

/// The hot-key loop. It runs on its own thread for the life of the process: registers the
/// combination read by `loadText` (the settings file), then every 10 ms serves one channel
/// request and one event. The callback runs on the loop's thread.
class HotkeyLoop {
 public:
  HotkeyLoop(std::shared_ptr<os::Hotkeys> keys, HotkeyChannel& channel,
             std::function<std::string()> loadText, std::function<void()> onPress);
  ~HotkeyLoop();  // stops and joins the thread (only at process end or in tests)
  HotkeyLoop(const HotkeyLoop&) = delete;
  HotkeyLoop& operator=(const HotkeyLoop&) = delete;

  /// Starts the thread and returns at once. Called once.
  void start();

  // Steps of the loop, public so tests drive them on their own thread without waiting.
  /// Registers the combination of loadText().
  void registerInitial();
  /// One pass: a waiting channel request (unregister, register the new text), then one event.
  void runPass();

 private:
  void registerText(const std::string& text);
  std::shared_ptr<os::Hotkeys> keys_;
  HotkeyChannel& channel_;
  std::function<std::string()> loadText_;
  std::function<void()> onPress_;
  StopSignal stop_;
  std::thread thread_;
};

/// "Ctrl+Shift+K" of a parsed combination, for log lines.
std::string describeHotkey(const HotkeyCombo& c);

}  // namespace tulvo
