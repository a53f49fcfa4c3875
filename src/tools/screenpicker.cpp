#include "tools/screenpicker.hpp"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>

#include "core/logger.hpp"

namespace tulvo {

std::string formatPickedColor(os::ScreenRgb c) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "#%02X%02X%02X", unsigned(c.r), unsigned(c.g), unsigned(c.b));
  return buf;
}

namespace {

// One pick at a time: a second one would show the launcher again while the first still waits.
std::atomic<bool> gPicking{false};

struct PickingFlag {
  ~PickingFlag() { gPicking = false; }
};

// Ends the session (its grabs) and then shows the launcher again, whichever way the pick ends.
struct PickScope {
  std::unique_ptr<os::PickSession>& session;
  const ScreenPickerHooks& hooks;
  ~PickScope() {
    session.reset();
    if (hooks.showWindow) hooks.showWindow();
  }
};

}  // namespace

Result<std::string> pickScreenColor(os::Screen& screen, const Clock& clock,
                                    const ScreenPickerHooks& hooks) {
  if (gPicking.exchange(true)) return fail("a colour pick is already running");
  PickingFlag picking;
  writeLog(kInfo, "screenpicker: starting color pick mode");
  auto opened = screen.open();
  if (!opened) {
    writeLog(kError, "screenpicker: %s", opened.error().c_str());
    return fail(opened.error());
  }
  std::unique_ptr<os::PickSession> session = std::move(*opened);
  auto pause = [&](std::chrono::milliseconds d) {
    if (hooks.sleep) hooks.sleep(d);
  };

  if (hooks.hideWindow) hooks.hideWindow();
  PickScope scope{session, hooks};
  pause(kPickHideDelay);

  // The click that started the pick is still going on: wait for its release. A button that
  // never comes up ends in the time-out rather than blocking the call for good.
  const auto deadline = clock.monotonic() + kPickTimeout;
  while (session->leftButtonDown()) {
    if (clock.monotonic() >= deadline) return fail("timeout");
    pause(kPickButtonPoll);
  }

  if (auto g = session->grab(); !g) {
    writeLog(kError, "screenpicker: %s", g.error().c_str());
    return fail(g.error());
  }

  os::ScreenPoint at;
  for (;;) {
    auto now = clock.monotonic();
    if (now >= deadline) return fail("timeout");
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now);
    os::PickInput in = session->waitInput(std::min(kPickInputPoll, left));
    if (in.kind == os::PickInput::kEscape) {
      writeLog(kInfo, "screenpicker: cancelled");
      return fail("cancelled");
    }
    if (in.kind == os::PickInput::kClick) {
      at = in.at;
      break;
    }
  }

  auto pixel = session->pixelAt(at);
  if (!pixel) {
    writeLog(kError, "screenpicker: %s", pixel.error().c_str());
    return fail("failed to get screen DC");
  }
  std::string code = formatPickedColor(*pixel);
  writeLog(kInfo, "screenpicker: picked %s at (%d, %d)", code.c_str(), at.x, at.y);
  return code;
}

}  // namespace tulvo
