/*
 * Copies rows of the constant symbol table into owning UnicodeEntry values, for the full list and
 * for searches alike. A search works on row numbers, so the search texts must keep the order of
 * the table.
 */
#include "tools/unicode.hpp"

#include "core/strutil.hpp"
#include "core/textcase.hpp"
#include "tools/timeutils.hpp"

namespace tulvo {

void to_json(json& j, const UnicodeEntry& e) { j = recordToJson(e); }

namespace {
std::span<const symbols::SymbolRow> unicodeRows() {
  return {symbols::kUnicodeRows, symbols::kUnicodeRowCount};
}
UnicodeEntry entry(const symbols::SymbolRow& r) { return {r.text, r.name, r.keywords}; }
// Built by the first search and kept for the life of the process; initialising a function-local
// static is thread-safe.
const std::vector<std::string>& unicodeTexts() {
  static const std::vector<std::string> texts = symbolSearchTexts(unicodeRows());
  return texts;
}
}  // namespace

std::vector<UnicodeEntry> allUnicode() {
  std::vector<UnicodeEntry> out;
  out.reserve(symbols::kUnicodeRowCount);
  for (const auto& r : unicodeRows()) out.push_back(entry(r));
  return out;
}

std::vector<UnicodeEntry> searchUnicode(std::string_view query) {
  const std::string q = lowerEachReplacingInvalid(trim(query));
  std::vector<UnicodeEntry> out;
  // Each number found indexes the table directly.
  for (size_t i : searchSymbolRows(unicodeTexts(), trim(q), kUnicodeSearchLimit))
    out.push_back(entry(unicodeRows()[i]));
  return out;
}

}  // namespace tulvo
