#pragma once
// A reader of XDG desktop entry files (the Linux application launchers).
// Threads: pure functions, any thread. Absent: not a capability; every platform may use it.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace tulvo::os {

struct DesktopEntry {
  std::string type;     // "Application", "Link", ...
  std::string name;     // the unlocalised Name
  std::string exec;     // the Exec line, still with its quoting and field codes
  std::string tryExec;
  std::string icon;     // a theme icon name or an absolute path
  std::string url;      // for Type=Link
  bool noDisplay = false;
  bool hidden = false;
  bool terminal = false;
};

/// Reads the [Desktop Entry] group; answers nothing when the text has no such group.
std::optional<DesktopEntry> parseDesktopEntry(std::string_view text);

/// Splits an Exec line into an argument vector: quoting and escapes as the format defines them,
/// field codes expanded (%f %F %u %U dropped, %c the name, %k the entry's path, %i the icon,
/// %% a percent sign). A malformed line (an open quote) is an error.
Result<std::vector<std::string>> execArgv(const DesktopEntry& e, const std::string& entryPath);

}  // namespace tulvo::os
