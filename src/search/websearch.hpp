#pragma once
// Web search keywords ("g cats", "yt music").
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "core/record.hpp"

namespace tulvo::search {

struct SearchEngine {
  std::string keyword;
  std::string name;
  std::string url;  // "{query}" stands for the escaped search text
  std::string icon;
  bool operator==(const SearchEngine&) const = default;
};
constexpr auto recordDef(const SearchEngine*) {
  return record<SearchEngine>("SearchEngine", field("keyword", &SearchEngine::keyword),
                              field("name", &SearchEngine::name), field("url", &SearchEngine::url),
                              field("icon", &SearchEngine::icon));
}
void to_json(json& j, const SearchEngine& e);

/// The 12 built-in keywords, in table order.
std::vector<SearchEngine> defaultSearchEngines();

struct WebSearchHit {
  std::string name;
  std::string url;
  std::string icon;
};
/// "keyword rest": the first engine whose keyword equals the lower-cased keyword answers, with the
/// trimmed rest escaped into its template. No blank, an empty rest or no engine: no answer.
std::optional<WebSearchHit> tryWebSearch(std::string_view query,
                                         const std::vector<SearchEngine>& engines);

}  // namespace tulvo::search
