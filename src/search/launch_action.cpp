#include "search/launch_action.hpp"

#include <cstdint>

#include "core/strutil.hpp"
#include "personal/snippets.hpp"
#include "personal/timer.hpp"

namespace tulvo::search {

namespace {

Result<LaunchAction> timerAction(const std::string& path) {
  if (auto t = personal::parseTimerLaunchPath(path)) {
    if (t->reminder) return action::AddReminder{int(t->seconds), t->label};
    return action::StartTimer{int(t->seconds), t->label};
  }
  if (path.starts_with("timer_")) return action::ShowTimer{path};
  if (path.empty()) return fail("no timer to start");
  return fail("invalid timer: " + path);
}

Result<LaunchAction> pluginAction(const std::string& path) {
  size_t c1 = path.find(':');
  size_t c2 = c1 == std::string::npos ? c1 : path.find(':', c1 + 1);
  if (c2 == std::string::npos) return fail("invalid plugin action: " + path);
  return action::RunPlugin{path.substr(c1 + 1, c2 - c1 - 1), path.substr(c2 + 1)};
}

Result<LaunchAction> systemAction(const std::string& path) {
  if (path.starts_with("resize:")) {
    auto parts = split(std::string_view(path).substr(7), '|');
    if (parts.size() != 3) return fail("invalid resize command: " + path);
    // A side that is not a whole number of at most INT32_MAX is passed as 0.
    auto side = [](const std::string& s) {
      auto v = parseIntegerStrict(s, false);
      return v && *v <= INT32_MAX ? int(*v) : 0;
    };
    return action::ResizeImage{parts[0], side(parts[1]), side(parts[2])};
  }
  if (path == "record_start") return action::RecordScreen{};
  if (path == "record_screenshot") return action::RecordScreenshot{};
  if (path.starts_with("winsetting:")) return action::WinSetting{path.substr(11)};
  return action::SystemCommand{path};
}

Result<LaunchAction> viewAction(const std::string& path) {
  if (path.starts_with("snip_add:")) {
    auto parts = personal::parseSnippetAddPath(path);
    if (!parts) return fail("invalid snippet: " + path);
    return action::AddSnippet{parts->first, parts->second};
  }
  return fail("the page opens views itself: " + path);
}

}  // namespace

Result<LaunchAction> parseLaunchAction(const Item& item) {
  const ItemKindInfo& kind = itemKindInfo(itemKindOf(item.category));
  const std::string& path = item.path;
  switch (kind.activation) {
    case Activation::Open: return action::Open{item.name, path};
    case Activation::OpenUrl: return action::OpenUrl{path};
    case Activation::Copy: return action::Copy{path.empty() ? item.name : path};
    case Activation::CopyName: return action::Copy{item.name};
    case Activation::CopyNote: return action::CopyNote{path};
    case Activation::CreateNote: return action::CreateNote{path};
    case Activation::Timer: return timerAction(path);
    case Activation::Plugin: return pluginAction(path);
    case Activation::Refuse: return fail("plugin not found");
    case Activation::System: return systemAction(path);
    case Activation::FocusWindow: {
      auto hwnd = parseIntegerStrict(path);
      if (!hwnd)
        return fail(path.empty() ? "no window to focus" : "invalid window handle: " + path);
      return action::FocusWindow{*hwnd};
    }
    case Activation::KillProcess: {
      auto pid = parseIntegerStrict(path, false);
      if (!pid || *pid > int64_t(UINT32_MAX)) return fail("invalid PID: " + path);
      return action::KillProcess{uint32_t(*pid)};
    }
    case Activation::CaptureScreen: return action::CaptureScreen{};
    case Activation::CaptureSnip: return action::CaptureSnip{};
    case Activation::View: return viewAction(path);
    case Activation::Loading: return fail("still loading: " + item.category);
    case Activation::Inert: return fail("nothing to launch: " + item.name);
    case Activation::FillName:
    case Activation::FillQuery:
    case Activation::AskAi:
    case Activation::CopyGif: return fail("the page acts on " + item.category + " items itself");
  }
  return fail("unknown item kind: " + item.category);
}

}  // namespace tulvo::search
