#pragma once
// A pinned launcher entry. Kept apart from the settings store so the search and clipboard areas
// can name it without the settings file's dependencies.
#include <string>

namespace tulvo {

struct QuickAction {
  std::string name, icon, category, path, iconData;
  bool operator==(const QuickAction&) const = default;
};

}  // namespace tulvo
