/*
 * Turns combination text into modifier bits and a key code, and keeps the matching global hot key
 * registered from a polling thread. A change travels through the one-slot channel:
 * reregisterHotkey puts the text in, and the next pass takes it out, drops the old registration
 * and registers the new one. The loop holds the channel by reference, so the channel must outlive
 * it.
 */
#include "app/hotkey.hpp"

#include <cctype>
#include <chrono>

#include "core/logger.hpp"
#include "core/strutil.hpp"

namespace tulvo {

const std::map<std::string, uint32_t>& hotkeyKeyNames() {
  static const std::map<std::string, uint32_t> table = [] {
    std::map<std::string, uint32_t> t = {
        {"space", 0x20},     {"tab", 0x09}, {"return", 0x0D}, {"enter", 0x0D}, {"escape", 0x1B},
        {"backspace", 0x08}, {"`", 0xC0},   {"~", 0xC0},      {"oem3", 0xC0},  {"\\", 0xDC},
        {"/", 0xBF},         {";", 0xBA},   {"'", 0xDE},      {",", 0xBC},     {".", 0xBE},
        {"-", 0xBD},         {"=", 0xBB},   {"[", 0xDB},      {"]", 0xDD},
    };
    // The codes run in sequence: i = 0 gives "f1" as 0x70 and i = 11 gives "f12" as 0x7B.
    for (int i = 0; i < 12; ++i) t["f" + std::to_string(i + 1)] = 0x70 + i;
    for (int i = 0; i < 26; ++i) t[std::string(1, char('a' + i))] = 0x41 + i;
    for (int i = 0; i < 10; ++i) t[std::string(1, char('0' + i))] = 0x30 + i;
    return t;
  }();
  return table;
}

HotkeyCombo parseHotkey(std::string_view text) {
  const auto& names = hotkeyKeyNames();
  HotkeyCombo c;
  // Unknown words are skipped and the last key named wins, so "ctrl+a+b" gives Ctrl with 0x42.
  for (const auto& raw : split(toLowerAscii(trim(text)), '+')) {
    std::string piece(trim(raw));
    if (piece == "alt") c.modifiers |= os::kHotkeyAlt;
    else if (piece == "ctrl" || piece == "control") c.modifiers |= os::kHotkeyCtrl;
    else if (piece == "shift") c.modifiers |= os::kHotkeyShift;
    else if (auto it = names.find(piece); it != names.end()) c.key = it->second;
  }
  // Modifiers alone are not enough: "ctrl+shift" drops both bits and becomes Alt+Space.
  if (c.key == 0) return {os::kHotkeyAlt, 0x20};
  return c;
}

std::string describeHotkey(const HotkeyCombo& c) {
  std::string out;
  if (c.modifiers & os::kHotkeyCtrl) out += "Ctrl+";
  if (c.modifiers & os::kHotkeyAlt) out += "Alt+";
  if (c.modifiers & os::kHotkeyShift) out += "Shift+";
  std::string key = strformat("0x%02X", c.key);
  // Several words can share a code. The map is sorted, so the first match wins: 0x0D reads
  // "Enter", not "Return". A code with no word stays in hex.
  for (const auto& [word, vk] : hotkeyKeyNames()) {
    if (vk != c.key) continue;
    key = word.size() == 1 ? toUpperAscii(word)
                           : std::string(1, char(std::toupper(word[0]))) + word.substr(1);
    break;
  }
  return out + key;
}

bool HotkeyChannel::trySend(std::string text) {
  std::lock_guard lk(mu_);
  if (slot_) return false;
  slot_ = std::move(text);
  return true;
}

std::optional<std::string> HotkeyChannel::tryReceive() {
  std::lock_guard lk(mu_);
  std::optional<std::string> out;
  out.swap(slot_);
  return out;
}

bool reregisterHotkey(HotkeyChannel& channel, const std::string& text) {
  if (parseHotkey(text).key == 0) return false;
  // True means the text is queued, not that the key is registered; a later refusal shows only in
  // the log.
  return channel.trySend(text);
}

HotkeyLoop::HotkeyLoop(std::shared_ptr<os::Hotkeys> keys, HotkeyChannel& channel,
                       std::function<std::string()> loadText, std::function<void()> onPress)
    : keys_(std::move(keys)),
      channel_(channel),
      loadText_(std::move(loadText)),
      onPress_(std::move(onPress)) {}

HotkeyLoop::~HotkeyLoop() {
  // The stop must come before the join, or the join would wait for a loop that never ends.
  stop_.stop();
  if (thread_.joinable()) thread_.join();
}

void HotkeyLoop::start() {
  if (thread_.joinable()) return;
  thread_ = std::thread([this] {
    registerInitial();
    // Polling keeps the channel and the key events on this one thread without a wake-up
    // message of their own.
    while (!stop_.waitFor(std::chrono::milliseconds(10))) runPass();
    keys_->unregisterKey();
  });
}

void HotkeyLoop::registerText(const std::string& text) {
  HotkeyCombo c = parseHotkey(text);
  auto r = keys_->registerKey(c.modifiers, c.key);
  if (r) writeLog(kInfo, "hotkey: registered %s", describeHotkey(c).c_str());
  else
    writeLog(kError, "hotkey: %s not registered: %s", describeHotkey(c).c_str(), r.error().c_str());
}

void HotkeyLoop::registerInitial() { registerText(loadText_ ? loadText_() : std::string()); }

void HotkeyLoop::runPass() {
  if (auto text = channel_.tryReceive()) {
    keys_->unregisterKey();
    registerText(*text);
  }
  // poll() is tested first, so an event is consumed even when no callback is set.
  if (keys_->poll() && onPress_) onPress_();
}

}  // namespace tulvo
