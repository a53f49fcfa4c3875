#pragma once
// The queries that answer fixed items (views, toggles, panels, screenshots, help): exact words
// and the one or two items each answers.
#include <array>
#include <span>
#include <string_view>

#include "core/i18n.hpp"

namespace tulvo::search {

// The words the query must equal exactly, and the one or two items they answer. Rows are
// consulted at their slot in the step table, so an earlier step still wins over them.
// kViewLeads rows go first in the answer of the step that lists the view's content ("timers",
// "recent", "emoji", "unicode"): the way into the view, then its rows.
enum class Slot { kViews, kViewLeads, kToggles, kPanels, kScreenshots, kNotesAndHelp };

struct FixedItem {
  i18n::Text name, desc;
  std::string_view icon, category, path;
};

struct FixedAnswer {
  Slot slot;
  std::string_view hiddenTab;              // the row is skipped while this tab is hidden
  std::array<std::string_view, 3> words;   // the lower-cased query; unused words stay empty
  std::array<FixedItem, 2> items;          // a second item only where its path is set
};

/// Every row, in the order the dispatcher consults them within a slot.
std::span<const FixedAnswer> fixedAnswers();

}  // namespace tulvo::search
