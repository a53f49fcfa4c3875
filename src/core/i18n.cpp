#include "core/i18n.hpp"

#include <array>
#include <atomic>

namespace tulvo::i18n {

// Defined in the generated i18n_texts.cpp.
extern const std::string_view kTextKeys[kTextCount];
extern const std::string_view kTexts[kLangCount][kTextCount];

namespace {

constexpr std::array<std::string_view, kLangCount> kCodes = {"en", "ru", "de", "es",
                                                             "fr", "it", "ja", "zh"};

// The thread's scope, or kLangCount for none.
thread_local uint8_t scoped = kLangCount;
std::atomic<uint8_t> fallback{uint8_t(Lang::en)};

}  // namespace

std::optional<Lang> langFromCode(std::string_view code) {
  for (size_t i = 0; i < kCodes.size(); ++i)
    if (kCodes[i] == code) return Lang(i);
  return std::nullopt;
}

std::string_view codeOf(Lang lang) { return kCodes[size_t(lang)]; }

std::string_view text(Text key, Lang lang) {
  std::string_view t = kTexts[size_t(lang)][size_t(key)];
  return t.empty() ? kTexts[0][size_t(key)] : t;
}

bool hasOwnText(Text key, Lang lang) { return !kTexts[size_t(lang)][size_t(key)].empty(); }

std::string_view keyName(Text key) { return kTextKeys[size_t(key)]; }

Lang currentLang() { return scoped < kLangCount ? Lang(scoped) : defaultLang(); }

void setDefaultLang(Lang lang) { fallback.store(uint8_t(lang), std::memory_order_relaxed); }

Lang defaultLang() { return Lang(fallback.load(std::memory_order_relaxed)); }

LangScope::LangScope(Lang lang) : previous_(scoped) { scoped = uint8_t(lang); }
LangScope::~LangScope() { scoped = previous_; }

std::string tx(Text key) { return std::string(text(key, currentLang())); }

std::string tx(Text key, Fill values) { return fillPlaceholders(text(key, currentLang()), values); }

std::string fillPlaceholders(std::string_view pattern, Fill values) {
  std::string out;
  out.reserve(pattern.size() + 16);
  size_t i = 0;
  while (i < pattern.size()) {
    size_t open = pattern.find('{', i);
    if (open == std::string_view::npos) break;
    size_t close = pattern.find('}', open + 1);
    if (close == std::string_view::npos) break;
    out.append(pattern, i, open - i);
    std::string_view name = pattern.substr(open + 1, close - open - 1);
    const std::pair<std::string_view, std::string_view>* hit = nullptr;
    for (const auto& v : values)
      if (v.first == name) hit = &v;
    if (hit) out.append(hit->second);
    else out.append(pattern, open, close - open + 1);
    i = close + 1;
  }
  out.append(pattern, i);
  return out;
}

}  // namespace tulvo::i18n
