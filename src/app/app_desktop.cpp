// Desktop pieces: hot key, overlay, screen colour picker.
#include "app/app.hpp"

namespace tulvo {

void App::applyOverlayLook() {}
void App::startHotkey() {}
void App::startTray() {}
void App::removeTray() {}

void App::SetOverlayDark(bool) {}
void App::SetOverlayFontSettings(bool, bool) {}
Result<std::string> App::PickScreenColor() { return fail("screen colour picker unavailable"); }
bool App::ChangeHotkey(std::string) { return false; }

}  // namespace tulvo
