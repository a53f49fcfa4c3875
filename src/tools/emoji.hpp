#pragma once
// The emoji table (built at compile time from CLDR annotations) and its search.
// The table is constant; every function here is thread-safe.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "core/record.hpp"

namespace tulvo {

namespace symbols {
/// One generated table row: the character(s), a lower-case name, space-separated keywords.
struct SymbolRow {
  const char* text;
  const char* name;
  const char* keywords;
};
extern const SymbolRow kEmojiRows[];
extern const size_t kEmojiRowCount;
}  // namespace symbols

struct EmojiEntry {
  std::string emoji;
  std::string name;
  std::string keywords;
  bool operator==(const EmojiEntry&) const = default;
};
constexpr auto recordDef(const EmojiEntry*) {
  return record<EmojiEntry>("EmojiEntry", field("emoji", &EmojiEntry::emoji),
                            field("name", &EmojiEntry::name),
                            field("keywords", &EmojiEntry::keywords));
}
void to_json(json& j, const EmojiEntry& e);

inline constexpr size_t kEmojiSearchLimit = 30;

/// The whole table in its fixed order.
std::vector<EmojiEntry> allEmojis();
/// Rows whose "emoji name keywords" text contains every word of the query (lower-cased, one
/// leading ":" removed), in table order, at most 30; an empty query answers the first 30.
std::vector<EmojiEntry> searchEmoji(std::string_view query);

/// Shared by the symbol searches: each row's lower-cased "text name keywords".
std::vector<std::string> symbolSearchTexts(std::span<const symbols::SymbolRow> rows);
/// Indexes of the rows whose text contains every word of `query` (already lower-cased and
/// trimmed), in order, at most `limit`; an empty query matches every row.
std::vector<size_t> searchSymbolRows(const std::vector<std::string>& texts, std::string_view query,
                                     size_t limit);

}  // namespace tulvo
