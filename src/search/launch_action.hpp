#pragma once
// An item read once into what choosing it does: the kind from its category, the path's fields
// parsed. `Launcher::launch` acts on the record; a path that does not have its kind's form is an
// error here, before anything runs.
#include <cstdint>
#include <string>
#include <variant>

#include "core/item.hpp"
#include "core/item_kind.hpp"
#include "core/result.hpp"

namespace tulvo::search {

namespace action {

struct Open {  // generic open of a program, document, folder or address
  std::string name;
  std::string path;
};
struct OpenUrl {
  std::string url;
};
struct Copy {
  std::string text;
};
struct CopyNote {
  std::string id;
};
struct CreateNote {
  std::string text;
};
struct StartTimer {
  int seconds = 0;
  std::string label;
};
struct AddReminder {
  int seconds = 0;
  std::string label;
};
struct ShowTimer {  // a running timer's row: nothing to start
  std::string id;
};
struct RunPlugin {
  std::string keyword;
  std::string action;
};
struct ResizeImage {
  std::string file;
  int width = 0;
  int height = 0;
};
struct RecordScreen {};
struct RecordScreenshot {};
struct WinSetting {
  std::string target;
};
struct SystemCommand {
  std::string command;
};
struct FocusWindow {
  int64_t handle = 0;
};
struct KillProcess {
  uint32_t pid = 0;
};
struct AddSnippet {
  std::string name;
  std::string content;
};
struct CaptureScreen {};
struct CaptureSnip {};

}  // namespace action

using LaunchAction =
    std::variant<action::Open, action::OpenUrl, action::Copy, action::CopyNote, action::CreateNote,
                 action::StartTimer, action::AddReminder, action::ShowTimer, action::RunPlugin,
                 action::ResizeImage, action::RecordScreen, action::RecordScreenshot,
                 action::WinSetting, action::SystemCommand, action::FocusWindow,
                 action::KillProcess, action::AddSnippet, action::CaptureScreen,
                 action::CaptureSnip>;

/// What launching the item does. Errors: a path without its kind's form ("invalid PID: x"), a
/// kind the page acts on itself, a failure row, a plugin that is gone ("plugin not found").
Result<LaunchAction> parseLaunchAction(const Item& item);

}  // namespace tulvo::search
