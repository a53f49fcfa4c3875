#include "tools/emoji.hpp"

#include <gtest/gtest.h>

#include <set>

#include "core/utf8.hpp"

namespace tulvo {
namespace {

bool hasText(const EmojiEntry& e, const std::string& w) {
  return (e.emoji + " " + e.name + " " + e.keywords).find(w) != std::string::npos;
}

TEST(EmojiTest, TableShape) {
  const auto all = allEmojis();
  ASSERT_EQ(all.size(), 917u);
  EXPECT_EQ(all.front(), (EmojiEntry{"😀", "grinning face", "happy smile"}));
  EXPECT_EQ(all[all.size() - 2],
            (EmojiEntry{"🇪🇺", "flag european union", "eu europe european union"}));
  EXPECT_EQ(all.back().emoji, "🇺🇳");
  std::set<std::string> seen;
  for (const auto& e : all) {
    EXPECT_TRUE(seen.insert(e.emoji).second) << "duplicate " << e.emoji;
    EXPECT_FALSE(e.name.empty()) << e.emoji;
    EXPECT_TRUE(utf8::isValid(e.emoji + e.name + e.keywords));
    for (char c : e.name) EXPECT_FALSE(c >= 'A' && c <= 'Z') << e.name;
  }
  // Common emoji are present, in their emoji presentation.
  for (const char* e : {"👍", "❤️", "😂", "🔥", "🎉", "✅", "🙏", "👀", "🚀", "☀️", "✌️", "🇺🇸"}) {
    EXPECT_TRUE(seen.count(e)) << e;
  }
  auto thumbs = searchEmoji("thumbs up");
  ASSERT_FALSE(thumbs.empty());
  EXPECT_EQ(thumbs[0].emoji, "👍");
}

TEST(EmojiTest, Search) {
  const auto all = allEmojis();
  const std::vector<EmojiEntry> first30(all.begin(), all.begin() + 30);
  EXPECT_EQ(searchEmoji(""), first30);
  EXPECT_EQ(searchEmoji(":"), first30);
  // The colon is removed before trimming: a blank before it keeps it as a search word.
  EXPECT_TRUE(searchEmoji("  :  ").empty());
  EXPECT_EQ(searchEmoji(":  "), first30);

  auto smile = searchEmoji(":smile");
  ASSERT_FALSE(smile.empty());
  EXPECT_LE(smile.size(), 30u);
  for (const auto& e : smile) EXPECT_TRUE(hasText(e, "smile")) << e.emoji;

  auto heart = searchEmoji("heart red");
  ASSERT_FALSE(heart.empty());
  EXPECT_EQ(heart, searchEmoji("red heart"));
  EXPECT_EQ(searchEmoji("HEART"), searchEmoji("heart"));
  bool redHeart = false;
  for (const auto& e : heart) {
    EXPECT_TRUE(hasText(e, "heart") && hasText(e, "red")) << e.emoji;
    redHeart |= e.emoji == "❤️";
  }
  EXPECT_TRUE(redHeart);
  // The emoji itself and parts of words match.
  bool rocket = false;
  for (const auto& e : searchEmoji("🚀")) rocket |= e.emoji == "🚀";
  EXPECT_TRUE(rocket);
  EXPECT_FALSE(searchEmoji("grinn").empty());
  EXPECT_TRUE(searchEmoji("zzqx").empty());
  EXPECT_TRUE(searchEmoji("\xff\xfe").empty());
  EXPECT_EQ(searchEmoji("flag").size(), 30u);
}

TEST(EmojiTest, EntryJson) {
  json j = EmojiEntry{"😀", "grinning face", "happy smile"};
  EXPECT_EQ(j.dump(), R"({"emoji":"😀","name":"grinning face","keywords":"happy smile"})");
}

}  // namespace
}  // namespace tulvo
