#pragma once
// The built-in Windows settings pages offered by free-text search.
#include <string>
#include <string_view>
#include <vector>

#include "core/i18n.hpp"
#include "core/item.hpp"

namespace tulvo::search {

struct WinSettingPage {
  const char* name;
  const char* desc;
  const char* target;  // what "winsetting:" + target runs (checked by isAllowedWinSettingURI)
  const char* keywords;
  i18n::Text nameText, descText;  // the name and description shown, in the page language
};

/// The 51 pages in table order.
const std::vector<WinSettingPage>& winSettingPages();

/// Pages matching `query`: name prefix (0), name substring (1), every word in keywords, name or
/// desc (2); ordered by score, ties in table order; at most `limit`. Pure, thread-safe.
std::vector<Item> searchWinSettings(std::string_view query, size_t limit);
/// The same over the pages the platform can open (`offered(target)`), before the limit.
std::vector<Item> searchWinSettings(std::string_view query, size_t limit,
                                    bool (*offered)(std::string_view target));

/// "display settings", "sound setting", "settings bluetooth", "open wifi settings": the pages the
/// other words name, ranked as above; empty when the query has no other words or they name no
/// page.
std::vector<Item> settingsPagePhrase(std::string_view query, size_t limit,
                                     bool (*offered)(std::string_view target));

}  // namespace tulvo::search
