// The hot key as a passive grab on the root window. The grab lives on a display connection of
// its own, used only by the hot-key loop's thread, so it never contends with GTK's connection.
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#include <X11/keysym.h>
#undef Status  // Xlib's macro; the project's Status is meant below

#include <cstdlib>

#include "os/linux/linux_os.hpp"
#include "os/linux/x11_display.hpp"
#include "os/linux/x11_keys.hpp"

namespace tulvo::os {

unsigned long keysymForVirtualKey(uint32_t vk) {
  if (vk >= 0x41 && vk <= 0x5A) return XK_a + (vk - 0x41);  // lower-case keysyms name the key
  if (vk >= 0x30 && vk <= 0x39) return XK_0 + (vk - 0x30);
  if (vk >= 0x70 && vk <= 0x7B) return XK_F1 + (vk - 0x70);
  switch (vk) {
    case 0x20: return XK_space;
    case 0x09: return XK_Tab;
    case 0x0D: return XK_Return;
    case 0x1B: return XK_Escape;
    case 0x08: return XK_BackSpace;
    case 0xC0: return XK_grave;
    case 0xDC: return XK_backslash;
    case 0xBF: return XK_slash;
    case 0xBA: return XK_semicolon;
    case 0xDE: return XK_apostrophe;
    case 0xBC: return XK_comma;
    case 0xBE: return XK_period;
    case 0xBD: return XK_minus;
    case 0xBB: return XK_equal;
    case 0xDB: return XK_bracketleft;
    case 0xDD: return XK_bracketright;
    default: return 0;
  }
}

namespace {

class X11Hotkeys final : public Hotkeys {
 public:
  ~X11Hotkeys() override {
    if (display_) {
      unregisterKey();
      closeX11Display(display_);
    }
  }

  Status registerKey(uint32_t modifiers, uint32_t virtualKey) override {
    if (auto r = open(); !r) return r;
    unsigned long sym = keysymForVirtualKey(virtualKey);
    if (sym == 0) return fail("no key for this code");
    KeyCode code = XKeysymToKeycode(display_, KeySym(sym));
    if (code == 0) return fail("the keyboard has no such key");
    unsigned mods = 0;
    if (modifiers & kHotkeyAlt) mods |= Mod1Mask;
    if (modifiers & kHotkeyCtrl) mods |= ControlMask;
    if (modifiers & kHotkeyShift) mods |= ShiftMask;

    // Caps Lock and Num Lock are modifiers to X: grab every combination with them too, so the
    // hot key works whichever lock is on.
    unsigned numLock = numLockMask();
    unsigned extras[] = {0, LockMask, numLock, LockMask | numLock};
    (void)takeX11Error(display_);
    for (unsigned extra : extras)
      XGrabKey(display_, code, mods | extra, root_, True, GrabModeAsync, GrabModeAsync);
    XSync(display_, False);
    if (int err = takeX11Error(display_); err != 0) {
      for (unsigned extra : extras) XUngrabKey(display_, code, mods | extra, root_);
      XSync(display_, False);
      (void)takeX11Error(display_);
      if (err == BadAccess) return fail("the combination is already held by another program");
      return fail("the X server refused the grab (error " + std::to_string(err) + ")");
    }
    code_ = code;
    mods_ = mods;
    return ok();
  }

  void unregisterKey() override {
    if (!display_ || code_ == 0) return;
    unsigned numLock = numLockMask();
    for (unsigned extra : {0u, unsigned(LockMask), numLock, unsigned(LockMask) | numLock})
      XUngrabKey(display_, code_, mods_ | extra, root_);
    XSync(display_, False);
    code_ = 0;
  }

  bool poll() override {
    if (!display_ || XPending(display_) == 0) return false;
    XEvent ev;
    XNextEvent(display_, &ev);
    if (ev.type != KeyPress || code_ == 0) return false;
    const unsigned relevant = ShiftMask | ControlMask | Mod1Mask;
    return ev.xkey.keycode == code_ && (ev.xkey.state & relevant) == mods_;
  }

 private:
  Status open() {
    if (display_) return ok();
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name)
      return fail(
          "no X display (DISPLAY is not set); bind a desktop shortcut to \"tulvo --toggle\"");
    display_ = openX11Display(name);
    if (!display_) return fail(std::string("cannot open the X display ") + name);
    keepX11Errors(display_);  // a refused grab must reach this connection, whatever GTK does
    root_ = DefaultRootWindow(display_);
    // Without detectable auto-repeat a held key would also send releases; presses are what count.
    XkbSetDetectableAutoRepeat(display_, True, nullptr);
    return ok();
  }

  unsigned numLockMask() {
    unsigned mask = 0;
    XModifierKeymap* map = XGetModifierMapping(display_);
    if (!map) return Mod2Mask;
    KeyCode nl = XKeysymToKeycode(display_, XK_Num_Lock);
    for (int m = 0; m < 8; ++m)
      for (int k = 0; k < map->max_keypermod; ++k)
        if (nl != 0 && map->modifiermap[m * map->max_keypermod + k] == nl) mask = 1u << m;
    XFreeModifiermap(map);
    return mask ? mask : Mod2Mask;
  }

  Display* display_ = nullptr;
  Window root_ = 0;
  KeyCode code_ = 0;
  unsigned mods_ = 0;
};

}  // namespace

std::shared_ptr<Hotkeys> makeX11Hotkeys() { return std::make_shared<X11Hotkeys>(); }

}  // namespace tulvo::os
