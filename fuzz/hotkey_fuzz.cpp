// Any text as the hot-key setting: a combination always comes out, its key is one of the table's
// and has an X11 key, and the combination's own description reads back as the same combination.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/hotkey.hpp"
#include "os/linux/x11_keys.hpp"

using namespace tulvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  HotkeyCombo c = parseHotkey(text);
  if (c.modifiers & ~(os::kHotkeyAlt | os::kHotkeyCtrl | os::kHotkeyShift)) std::abort();
  bool known = false;
  for (const auto& [word, vk] : hotkeyKeyNames()) known = known || vk == c.key;
  if (!known) std::abort();
  if (os::keysymForVirtualKey(c.key) == 0) std::abort();
  if (parseHotkey(describeHotkey(c)) != c) std::abort();
  return 0;
}
