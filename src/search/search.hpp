#pragma once
// The query dispatcher: a fixed cascade of keyword commands, prefix tools and shape parsers, then
// free text over the catalogue, the settings pages and the file index.
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/quick_action.hpp"
#include "core/item.hpp"
#include "search/fuzzy.hpp"
#include "search/seams.hpp"
#include "search/websearch.hpp"

namespace tulvo::search {

/// What one search reads, taken by the caller as a snapshot (settings under the settings lock,
/// the catalogue as one shared pointer). The dispatcher keeps nothing between calls.
struct SearchContext {
  std::shared_ptr<const Catalogue> catalogue;
  std::shared_ptr<const std::vector<SearchEngine>> engines;
  std::vector<std::string> hiddenTabs;
  std::vector<QuickAction> quickActions;
  std::vector<std::string> blacklist;
  // Only read for the empty query (the default list).
  std::vector<std::string> history;
  std::map<std::string, int> usage;
  /// Host name of the weather service, for the weather loading item.
  std::string weatherHost;
  IconFn icon;
};

/// The answer to `query`. Never throws for any bytes; at most 30 items on the free-text path.
/// Runs on the caller's thread; several calls may run at once.
std::vector<Item> dispatch(std::string_view query, const SearchContext& ctx,
                           const DispatcherTools& tools);

/// The free-text path alone (step 65): catalogue, settings pages, files, blacklist, 30 items.
std::vector<Item> freeTextSearch(const std::string& t, const SearchContext& ctx,
                                 const DispatcherTools& tools);

/// "100", "2.5", "1e+21": the shortest text that reads back as `v`.
std::string shortestNumber(double v);

/// The host of a base address ("https://wttr.in:443/x" → "wttr.in").
std::string hostOf(std::string_view url);

}  // namespace tulvo::search
