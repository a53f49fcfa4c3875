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

namespace {

bool hasWord(std::string_view words, std::string_view w) {
  for (const auto& f : splitFields(words))
    if (f == w) return true;
  return false;
}

// 0: every query word is a word of the name ("cat" in "cat face"); 1: a word of the name or the
// keywords; 2: only inside other words ("cat" in "intoxicated").
int emojiTier(const symbols::SymbolRow& r, const std::vector<std::string>& words) {
  const std::string name = lowerEachReplacingInvalid(r.name),
                    keywords = lowerEachReplacingInvalid(r.keywords);
  bool inName = true, whole = true;
  for (const auto& w : words) {
    const bool n = hasWord(name, w);
    inName = inName && n;
    whole = whole && (n || hasWord(keywords, w));
  }
  return inName ? 0 : whole ? 1 : 2;
}

// The name without blanks, hyphens and underscores, lower-cased: "thumbs up" as "thumbsup".
std::string compactName(std::string_view s) {
  std::string out;
  for (char c : lowerEachReplacingInvalid(s))
    if (c != ' ' && c != '-' && c != '_') out += c;
  return out;
}

// Chat-style shortcodes (":thumbsup", ":thumbs_up") for a word nothing else matched: names
// equal to it once blanks are dropped, then names that contain it, each in the table's order.
void shortcodeMatches(std::string_view word, std::vector<EmojiEntry>& out) {
  std::string code = compactName(word);
  if (code.empty()) return;
  std::vector<size_t> contains;
  for (size_t i = 0; i < emojiRows().size(); ++i) {
    std::string name = compactName(emojiRows()[i].name);
    if (name == code) {
      if (out.size() < kEmojiSearchLimit) out.push_back(entry(emojiRows()[i]));
    } else if (name.find(code) != std::string::npos) {
      contains.push_back(i);
    }
  }
  for (size_t i : contains) {
    if (out.size() == kEmojiSearchLimit) return;
    out.push_back(entry(emojiRows()[i]));
  }
}

}  // namespace

std::vector<EmojiEntry> searchEmoji(std::string_view query) {
  std::string q = lowerEachReplacingInvalid(query);
  std::string_view v = q;
  if (startsWith(v, ":")) v.remove_prefix(1);
  v = trim(v);
  std::vector<EmojiEntry> out;
  if (v.empty()) {
    for (size_t i : searchSymbolRows(emojiTexts(), v, kEmojiSearchLimit))
      out.push_back(entry(emojiRows()[i]));
    return out;
  }
  // Whole-word name matches first, then whole-word keyword matches, then the rest; each group
  // in the table's order.
  const auto words = splitFields(v);
  std::vector<size_t> tiers[3];
  for (size_t i : searchSymbolRows(emojiTexts(), v, emojiRows().size()))
    tiers[emojiTier(emojiRows()[i], words)].push_back(i);
  for (const auto& tier : tiers)
    for (size_t i : tier) {
      if (out.size() == kEmojiSearchLimit) return out;
      out.push_back(entry(emojiRows()[i]));
    }
  if (out.empty() && words.size() == 1) shortcodeMatches(words[0], out);
  return out;
}

}  // namespace tulvo
