#pragma once
// What the launcher shows before anything is typed, and the small list builders that turn other
// areas' rows into result items. All pure; thread-safe.
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "core/i18n.hpp"
#include "core/item.hpp"
#include "search/seams.hpp"

namespace tulvo::search {

/// The 11 built-in system commands (category "system"), in table order, named in `lang` (or in
/// this thread's language).
const std::vector<Item>& getSystemCommands(i18n::Lang lang);
const std::vector<Item>& getSystemCommands();

/// The description the catalogue gives every application row, and the one shown: in the page
/// language.
inline constexpr std::string_view kApplicationDesc = "Application";
void showApplicationDesc(Item& item);

/// Up to 5 recent searches, the 8 top applications (usage, then modification time, then catalogue
/// order; extra cleared, icon filled) and the system commands.
std::vector<Item> getDefaults(const std::vector<std::string>& history,
                              const std::vector<Item>& catalogue,
                              const std::map<std::string, int>& usage, const IconFn& icon);

/// The timer list; "No active timers" when `rows` is empty or the timer tools are absent.
std::vector<Item> getTimerItems(const DispatcherTools& tools);
std::vector<Item> emojiItems(const std::vector<SymbolRow>& rows);
std::vector<Item> unicodeItems(const std::vector<SymbolRow>& rows);
/// At most 20 process items: filtered through the tool when `filter` is non-empty, else by memory.
std::vector<Item> getProcessItems(const DispatcherTools& tools, const std::string& filter);
/// At most 15 window items in the tool's order.
std::vector<Item> getWindowItems(const DispatcherTools& tools);

}  // namespace tulvo::search
