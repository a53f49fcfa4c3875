#pragma once
// A pinned launcher entry. Kept apart from the settings store so the search and clipboard areas
// can name it without the settings file's dependencies.
#include <string>

#include "core/record.hpp"

namespace tulvo {

struct QuickAction {
  std::string name, icon, category, path, iconData;
  bool operator==(const QuickAction&) const = default;
};
constexpr auto recordDef(const QuickAction*) {
  return record<QuickAction>(
      "QuickAction", field("name", &QuickAction::name), field("icon", &QuickAction::icon),
      field("category", &QuickAction::category), field("path", &QuickAction::path),
      field("iconData", &QuickAction::iconData, Presence::omitEmpty));
}

}  // namespace tulvo
