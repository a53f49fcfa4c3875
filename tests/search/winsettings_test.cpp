#include "search/winsettings.hpp"

#include <gtest/gtest.h>

#include "search/launch.hpp"
#include "search/websearch.hpp"

namespace tulvo::search {

TEST(WinSettings, TablesAreCompleteAndAllowed) {
  ASSERT_EQ(winSettingPages().size(), 51u);
  EXPECT_STREQ(winSettingPages().front().name, "Display");
  EXPECT_STREQ(winSettingPages().back().name, "Environment Variables");
  for (const auto& p : winSettingPages()) EXPECT_TRUE(isAllowedWinSettingURI(p.target)) << p.target;
  auto engines = defaultSearchEngines();
  ASSERT_EQ(engines.size(), 13u);
  EXPECT_EQ(engines.front().keyword, "g");
  EXPECT_EQ(engines[11].keyword, "tr");
  EXPECT_EQ(engines.back().keyword, "so");
  for (const auto& e : engines) EXPECT_TRUE(e.url.starts_with("https://")) << e.url;
}

// Shown in the page language, found by its words and by the English ones; the path never changes.
TEST(WinSettings, PagesInThePagesLanguage) {
  struct Case {
    i18n::Lang lang;
    const char* q;
    const char* name;
    const char* desc;
    const char* path;
  } cases[] = {
      {i18n::Lang::de, "bildschirm", "Bildschirm", "Auflösung, Skalierung, Ausrichtung",
       "winsetting:ms-settings:display"},
      {i18n::Lang::de, "display", "Bildschirm", "Auflösung, Skalierung, Ausrichtung",
       "winsetting:ms-settings:display"},
      {i18n::Lang::ja, "夜間", "夜間モード", "ブルーライト フィルター、暖色",
       "winsetting:ms-settings:nightlight"},
      {i18n::Lang::fr, "verrouillage", "Écran de verrouillage",
       "Arrière-plan de l'écran de verrouillage, état", "winsetting:ms-settings:lockscreen"},
  };
  for (const auto& c : cases) {
    i18n::LangScope scope(c.lang);
    auto out = searchWinSettings(c.q, 8);
    ASSERT_FALSE(out.empty()) << c.q;
    EXPECT_EQ(out[0].name, c.name) << c.q;
    EXPECT_EQ(out[0].desc, c.desc) << c.q;
    EXPECT_EQ(out[0].path, c.path) << c.q;
  }
}

TEST(WinSettings, Scoring) {
  struct Case {
    const char* q;
    size_t limit;
    const char* first;  // nullptr: no result
  } cases[] = {
      {"wifi", 8, "Wi-Fi"},            // through its keywords
      {"disp", 8, "Display"},          // name prefix
      {"dark mode", 8, "Colors"},      // both words in keywords
      {"env vars", 8, nullptr},        // "vars" is nowhere
      {"env path", 8, "Environment Variables"},
      {"ENV PATH", 8, "Environment Variables"},
  };
  for (const auto& c : cases) {
    auto out = searchWinSettings(c.q, c.limit);
    if (!c.first) {
      EXPECT_TRUE(out.empty()) << c.q;
      continue;
    }
    ASSERT_FALSE(out.empty()) << c.q;
    EXPECT_EQ(out[0].name, c.first) << c.q;
    EXPECT_EQ(out[0].category, "system");
    EXPECT_EQ(out[0].icon, "settings");
    EXPECT_TRUE(out[0].path.starts_with("winsetting:"));
  }
  // "display" is a prefix of Display (0) and inside "Language & Region"'s desc (2): table order
  // within a score.
  auto disp = searchWinSettings("display", 8);
  ASSERT_GE(disp.size(), 2u);
  EXPECT_EQ(disp[0].name, "Display");
  EXPECT_EQ(searchWinSettings("s", 3).size(), 3u);
}

TEST(WebSearch, KeywordsAndEscaping) {
  auto engines = defaultSearchEngines();
  auto hit = tryWebSearch("g hello world", engines);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->url, "https://www.google.com/search?q=hello+world");
  EXPECT_EQ(tryWebSearch("g  cats", engines)->url, "https://www.google.com/search?q=cats");
  EXPECT_EQ(tryWebSearch("GH a/b&c=d ~x", engines)->url,
            "https://github.com/search?q=a%2Fb%26c%3Dd+~x");
  EXPECT_EQ(tryWebSearch("w é", engines)->url,
            "https://en.wikipedia.org/wiki/Special:Search/%C3%A9");
  EXPECT_FALSE(tryWebSearch("yt", engines));
  EXPECT_FALSE(tryWebSearch("yt    ", engines));
  EXPECT_FALSE(tryWebSearch("nope cats", engines));
}

}  // namespace tulvo::search
