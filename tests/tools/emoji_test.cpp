/*
 * Checks the built-in emoji table and the search over it. The table must have unique, valid,
 * lower-case entries; the search matches words against emoji, names and keywords, ranks whole-word
 * name matches first and caps the result at 30. Shortcode spellings are a second attempt for
 * queries that find nothing as typed. Several tests compare results with the table itself, whose
 * order is the expected order within each rank.
 */
#include "tools/emoji.hpp"

#include <gtest/gtest.h>

#include <set>

#include "core/utf8.hpp"

namespace tulvo {
namespace {

// Joining with spaces keeps a word from matching across the border of two fields. The comparison
// is case-sensitive, so callers pass lower case.
bool hasText(const EmojiEntry& e, const std::string& w) {
  return (e.emoji + " " + e.name + " " + e.keywords).find(w) != std::string::npos;
}

TEST(EmojiTest, TableShape) {
  const auto all = allEmojis();
  // The exact size is pinned, so adding or removing an entry means updating this number.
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

// Looks for w bounded by spaces or the ends of the text. A hit inside a longer word does not end
// the search: in "location cat" the first one is rejected and the second accepted.
bool hasWordOf(const std::string& text, const std::string& w) {
  size_t at = 0;
  while ((at = text.find(w, at)) != std::string::npos) {
    const bool start = at == 0 || text[at - 1] == ' ';
    const bool end = at + w.size() == text.size() || text[at + w.size()] == ' ';
    if (start && end) return true;
    ++at;
  }
  return false;
}

TEST(EmojiTest, Search) {
  const auto all = allEmojis();
  const std::vector<EmojiEntry> first30(all.begin(), all.begin() + 30);
  EXPECT_EQ(searchEmoji(""), first30);
  EXPECT_EQ(searchEmoji(":"), first30);
  // The colon is removed before trimming: a blank before it keeps it as a search word.
  EXPECT_TRUE(searchEmoji("  :  ").empty());
  // Once the colon is gone only blanks remain, which count as an empty query.
  EXPECT_EQ(searchEmoji(":  "), first30);

  auto smile = searchEmoji(":smile");
  ASSERT_FALSE(smile.empty());
  EXPECT_LE(smile.size(), 30u);
  for (const auto& e : smile) EXPECT_TRUE(hasText(e, "smile")) << e.emoji;

  auto heart = searchEmoji("heart red");
  ASSERT_FALSE(heart.empty());
  // Every word must match, but their order makes no difference to the result or its ranking.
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
  // More flags exist than can be returned, so this reaches the cap.
  EXPECT_EQ(searchEmoji("flag").size(), 30u);
}

TEST(EmojiTest, WholeWordsOfTheNameComeFirst) {
  // "cat" is inside other words of some faces' keywords; the cats come first.
  const auto cat = searchEmoji("cat");
  ASSERT_GE(cat.size(), 2u);
  EXPECT_TRUE(hasWordOf(cat[0].name, "cat")) << cat[0].name;
  // Starts at the size, so if every name has the word, the loop below leaves it there and the
  // check for late matches has nothing to do.
  size_t firstOther = cat.size();
  for (size_t i = 0; i < cat.size(); ++i)
    if (!hasWordOf(cat[i].name, "cat")) {
      firstOther = i;
      break;
    }
  for (size_t i = firstOther; i < cat.size(); ++i)
    EXPECT_FALSE(hasWordOf(cat[i].name, "cat")) << "name match after others: " << cat[i].name;
  bool catFace = false;
  for (size_t i = 0; i < firstOther; ++i) catFace |= cat[i].emoji == "🐱";
  EXPECT_TRUE(catFace);
  // Within a group the table's order holds.
  const auto all = allEmojis();
  // Gives an emoji's index in the table, or the table's size if it is absent. Strictly rising
  // indexes then prove that ranking kept the table's order.
  auto pos = [&](const std::string& e) {
    for (size_t i = 0; i < all.size(); ++i)
      if (all[i].emoji == e) return i;
    return all.size();
  };
  for (size_t i = 1; i < firstOther; ++i) EXPECT_LT(pos(cat[i - 1].emoji), pos(cat[i].emoji));
}

// Underscores, hyphens and missing spaces are all bridged, so thumbs_up and thumbsup both find the
// name "thumbs up".
TEST(EmojiTest, ShortcodesAnswerWhatNothingElseMatches) {
  struct Case {
    const char* q;
    const char* first;
  } cases[] = {
      {":thumbsup", "👍"}, {"thumbs_up", "👍"}, {"THUMBS-UP", "👍"}, {"rollingonthefloor", "🤣"}};
  for (const auto& c : cases) {
    auto r = searchEmoji(c.q);
    ASSERT_FALSE(r.empty()) << c.q;
    EXPECT_EQ(r[0].emoji, c.first) << c.q;
  }
  // A word that matches as typed keeps its answer unchanged.
  auto rocket = searchEmoji(":rocket");
  ASSERT_FALSE(rocket.empty());
  EXPECT_EQ(rocket[0].emoji, "🚀");
  // Equal sizes show that the shortcode attempt adds nothing once the plain search has found
  // something.
  EXPECT_EQ(rocket.size(), searchEmoji("rocket").size());
  EXPECT_TRUE(searchEmoji(":zzqqxx").empty());
}

TEST(EmojiTest, EntryJson) {
  json j = EmojiEntry{"😀", "grinning face", "happy smile"};
  EXPECT_EQ(j.dump(), R"({"emoji":"😀","name":"grinning face","keywords":"happy smile"})");
}

}  // namespace
}  // namespace tulvo
