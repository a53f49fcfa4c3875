#include "tools/emoji.hpp"

#include "core/strutil.hpp"
#include "core/textcase.hpp"
#include "tools/timeutils.hpp"

namespace tulvo {

void to_json(json& j, const EmojiEntry& e) { j = recordToJson(e); }

std::vector<std::string> symbolSearchTexts(std::span<const symbols::SymbolRow> rows) {
  std::vector<std::string> out;
  out.reserve(rows.size());
  for (const auto& r : rows)
    out.push_back(lowerEachReplacingInvalid(std::string(r.text) + " " + r.name + " " + r.keywords));
  return out;
}

std::vector<size_t> searchSymbolRows(const std::vector<std::string>& texts, std::string_view query,
                                     size_t limit) {
  std::vector<size_t> out;
  const auto words = splitFields(query);
  for (size_t i = 0; i < texts.size() && out.size() < limit; ++i) {
    bool all = true;
    for (const auto& w : words) {
      if (texts[i].find(w) == std::string::npos) {
        all = false;
        break;
      }
    }
    if (all) out.push_back(i);
  }
  return out;
}

namespace {
std::span<const symbols::SymbolRow> emojiRows() {
  return {symbols::kEmojiRows, symbols::kEmojiRowCount};
}
EmojiEntry entry(const symbols::SymbolRow& r) { return {r.text, r.name, r.keywords}; }
const std::vector<std::string>& emojiTexts() {
  static const std::vector<std::string> texts = symbolSearchTexts(emojiRows());
  return texts;
}
}  // namespace

std::vector<EmojiEntry> allEmojis() {
  std::vector<EmojiEntry> out;
  out.reserve(symbols::kEmojiRowCount);
  for (const auto& r : emojiRows()) out.push_back(entry(r));
  return out;
}

std::vector<EmojiEntry> SearchEmoji(std::string_view query) {
  std::string q = lowerEachReplacingInvalid(query);
  std::string_view v = q;
  if (startsWith(v, ":")) v.remove_prefix(1);
  std::vector<EmojiEntry> out;
  for (size_t i : searchSymbolRows(emojiTexts(), trim(v), kEmojiSearchLimit))
    out.push_back(entry(emojiRows()[i]));
  return out;
}

}  // namespace tulvo
