#include "core/i18n.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>

namespace tulvo::i18n {
namespace {

std::set<std::string> placeholders(std::string_view s) {
  std::set<std::string> out;
  for (size_t open = s.find('{'); open != std::string_view::npos; open = s.find('{', open + 1)) {
    size_t close = s.find('}', open);
    if (close == std::string_view::npos) break;
    out.insert(std::string(s.substr(open + 1, close - open - 1)));
  }
  return out;
}

// The catalogue is generated into the table; a language without a key, or with other
// placeholders than English, would show English or a raw "{name}" in that language.
TEST(I18nTest, EveryLanguageHasEveryTextWithEnglishPlaceholders) {
  std::vector<std::string> faults;
  for (int k = 0; k < kTextCount; ++k) {
    Text key = Text(k);
    for (int l = 0; l < kLangCount; ++l) {
      Lang lang = Lang(l);
      std::string where = std::string(codeOf(lang)) + "." + std::string(keyName(key));
      if (!hasOwnText(key, lang)) faults.push_back(where + " missing");
      else if (placeholders(text(key, lang)) != placeholders(text(key, Lang::en)))
        faults.push_back(where + " placeholders differ");
    }
  }
  EXPECT_TRUE(faults.empty()) << faults.size() << " faults, first: " << faults.front();
}

TEST(I18nTest, ScopesSetTheThreadsLanguageAndNest) {
  EXPECT_EQ(currentLang(), Lang::en);
  EXPECT_EQ(tx(Text::sysLock), "Lock Screen");
  {
    LangScope de(Lang::de);
    EXPECT_EQ(tx(Text::sysLock), "Bildschirm sperren");
    {
      LangScope ja(Lang::ja);
      EXPECT_EQ(tx(Text::sysLock), "画面をロック");
      // Another thread keeps its own language.
      std::string other;
      std::thread([&] { other = tx(Text::sysLock); }).join();
      EXPECT_EQ(other, "Lock Screen");
    }
    EXPECT_EQ(tx(Text::timerName, {{"duration", "5m"}}), "Timer: 5m");
  }
  EXPECT_EQ(currentLang(), Lang::en);
}

// Outside any scope (a timer's loop, a notification's task) the texts are in the page's language.
TEST(I18nTest, ThreadsWithoutAScopeSpeakTheDefault) {
  setDefaultLang(Lang::de);
  std::string background;
  std::thread([&] { background = tx(Text::timerNotifyTitle); }).join();
  EXPECT_EQ(background, "Tulvo-Timer");
  {
    LangScope en(Lang::en);
    EXPECT_EQ(tx(Text::timerNotifyTitle), "Tulvo Timer");
  }
  EXPECT_EQ(currentLang(), Lang::de);
  setDefaultLang(Lang::en);
  EXPECT_EQ(tx(Text::timerNotifyTitle), "Tulvo Timer");
}

TEST(I18nTest, LanguageCodesAndPlaceholders) {
  EXPECT_EQ(langFromCode("de"), Lang::de);
  EXPECT_EQ(langFromCode("zh"), Lang::zh);
  for (const char* other : {"", "auto", "DE", "pt", "de-DE"})
    EXPECT_EQ(langFromCode(other), std::nullopt) << other;
  struct Case {
    std::string_view pattern;
    std::string want;
  };
  const Case cases[] = {
      {"Timer: {d}", "Timer: 5m"},      {"{d}{d}", "5m5m"}, {"{unknown} {d}", "{unknown} 5m"},
      {"open { brace", "open { brace"}, {"{d", "{d"},       {"", ""},
  };
  for (const auto& c : cases)
    EXPECT_EQ(fillPlaceholders(c.pattern, {{"d", "5m"}}), c.want) << c.pattern;
  // A value is inserted as it is, never read as a pattern again.
  EXPECT_EQ(fillPlaceholders("{a}", {{"a", "{b}"}, {"b", "x"}}), "{b}");
}

}  // namespace
}  // namespace tulvo::i18n
