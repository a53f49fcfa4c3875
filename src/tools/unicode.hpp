#pragma once
// The table of special Unicode characters (built at compile time) and its search.
// The table is constant; every function here is thread-safe.
#include <string>
#include <string_view>
#include <vector>

#include "core/json.hpp"
#include "core/record.hpp"
#include "tools/emoji.hpp"

namespace tulvo {

namespace symbols {
extern const SymbolRow kUnicodeRows[];
extern const size_t kUnicodeRowCount;
}  // namespace symbols

struct UnicodeEntry {
  std::string ch;
  std::string name;
  std::string keywords;
  bool operator==(const UnicodeEntry&) const = default;
};
constexpr auto recordDef(const UnicodeEntry*) {
  return record<UnicodeEntry>("UnicodeEntry", field("char", &UnicodeEntry::ch),
                              field("name", &UnicodeEntry::name),
                              field("keywords", &UnicodeEntry::keywords));
}
void to_json(json& j, const UnicodeEntry& e);

inline constexpr size_t kUnicodeSearchLimit = 50;

/// The whole table in its fixed order.
std::vector<UnicodeEntry> allUnicode();
/// Rows whose "char name keywords" text contains every word of the trimmed, lower-cased query,
/// in table order, at most 50; an empty query answers the first 50.
std::vector<UnicodeEntry> searchUnicode(std::string_view query);

}  // namespace tulvo
