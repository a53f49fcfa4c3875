/*
 * Turns a keyword and the words after it into a ready search address by looking the keyword up in
 * a list of engines. The list is a parameter, so tryWebSearch works on whatever engines the caller
 * holds, and defaultSearchEngines supplies a built-in one. A query that names no engine gives
 * nullopt, which leaves it to the caller.
 */
#include "search/websearch.hpp"

#include "core/strutil.hpp"
#include "core/textcase.hpp"
#include "os/http_client.hpp"
#include "search/text.hpp"

namespace tulvo::search {

void to_json(json& j, const SearchEngine& e) { j = recordToJson(e); }

std::vector<SearchEngine> defaultSearchEngines() {
  return {
      {"g", "Google", "https://www.google.com/search?q={query}", "🔍"},
      {"yt", "YouTube", "https://www.youtube.com/results?search_query={query}", "📺"},
      {"gh", "GitHub", "https://github.com/search?q={query}", "🐙"},
      {"w", "Wikipedia", "https://en.wikipedia.org/wiki/Special:Search/{query}", "📖"},
      {"r", "Reddit", "https://www.reddit.com/search/?q={query}", "🤖"},
      {"tw", "Twitter/X", "https://x.com/search?q={query}", "🐦"},
      {"npm", "npm", "https://www.npmjs.com/search?q={query}", "📦"},
      {"go", "Go Packages", "https://pkg.go.dev/search?q={query}", "🐹"},
      {"maps", "Google Maps", "https://www.google.com/maps/search/{query}", "🗺️"},
      {"img", "Google Images", "https://www.google.com/search?tbm=isch&q={query}", "🖼️"},
      {"am", "Amazon", "https://www.amazon.com/s?k={query}", "🛒"},
      {"tr", "Google Translate", "https://translate.google.com/?text={query}", "🌐"},
      // Not among the twelve of old, but the page's own sample "so how to center a div" needs it.
      {"so", "Stack Overflow", "https://stackoverflow.com/search?q={query}", "💬"},
  };
}

std::optional<WebSearchHit> tryWebSearch(std::string_view query,
                                         const std::vector<SearchEngine>& engines) {
  size_t sp = query.find(' ');
  if (sp == std::string_view::npos) return std::nullopt;
  std::string keyword = lowerKeepingInvalid(query.substr(0, sp));
  // The cut is at the first space only, so "yt  lofi beats" looks up "yt" and searches for "lofi
  // beats".
  std::string rest(trimUnicode(query.substr(sp + 1)));
  if (rest.empty()) return std::nullopt;
  for (const auto& e : engines) {
    // Both sides are lower-cased, so an engine stored as "GH" still answers "gh"; with duplicate
    // keywords the earlier entry wins.
    if (lowerKeepingInvalid(e.keyword) != keyword) continue;
    return WebSearchHit{e.name, replaceAll(e.url, "{query}", os::urlQueryEscape(rest)), e.icon};
  }
  return std::nullopt;
}

}  // namespace tulvo::search
