/*
 * Checks fuzzy matching, the ranked search built on it, and the small list and text helpers used
 * around searching. Hand-written cases pin down single rules, and a randomised test then compares
 * the ranked search with a slow, literal version of the same rules. Ranking is by grade first and
 * stored name second, and the limit is applied after sorting.
 */
#include "search/fuzzy.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "core/textcase.hpp"
#include "search/text.hpp"

namespace tulvo::search {

namespace {
Item app(std::string name, std::string path = "", std::string extra = "") {
  return Item{name, "Application", path.empty() ? "/apps/" + name : path, "app", "app", extra, ""};
}
std::vector<std::string> names(const std::vector<Item>& items) {
  std::vector<std::string> out;
  for (const auto& i : items) out.push_back(i.name);
  return out;
}
}  // namespace

TEST(Fuzzy, MatchRules) {
  // Matching takes the first place that fits and does not go back. In "google chrome" the g at
  // index 3 would leave e only 2 away, but the g at index 0 is already taken and e at index 5 is
  // too far.
  struct Case {
    const char* q;
    const char* t;
    bool want;
  } cases[] = {
      {"vsc", "visual studio code", true},   // word starts and a short gap
      {"ge", "google chrome", false},  // first g taken at 0, no e near it or at a word start
      {"x", "xylophone", false},  // one byte is never fuzzy
      {"gc", "google chrome", true},  // c at a word start
      {"VSC", "Visual Studio Code", true},  // both sides lower-cased
      {"abc", "a-b-c", true},  // gaps of 2
      {"ad", "abcde", true},  // gap of exactly 3
      {"af", "abcdef", false},  // gap of 5, not a word start
      {"af", "abcd_f", true},  // "_" makes a word start
      {"éc", "Éclair", true},  // code points, not bytes
      {"zz", "", false},
  };
  for (const auto& c : cases) EXPECT_EQ(fuzzyMatch(c.q, c.t), c.want) << c.q << " in " << c.t;
}

TEST(Fuzzy, GradesThenStoredNameOrder) {
  // For "chrome" the grades are 0 for the equal name, 1 for the name that starts with it and 2 for
  // the name that contains it. Notepad matches nothing and is left out.
  auto cat = Catalogue::build(
      {app("Google Chrome"), app("Chrome Remote Desktop"), app("Chrome"), app("Notepad")});
  EXPECT_EQ(names(fuzzySearch(*cat, "chrome", 12, nullptr)),
            (std::vector<std::string>{"Chrome", "Chrome Remote Desktop", "Google Chrome"}));
  // Equal grades sort by the stored name in byte order: upper case before lower case.
  auto cat2 = Catalogue::build({app("beta tool"), app("Beta Tool"), app("alpha tool")});
  EXPECT_EQ(names(fuzzySearch(*cat2, "tool", 12, nullptr)),
            (std::vector<std::string>{"Beta Tool", "alpha tool", "beta tool"}));
}

TEST(Fuzzy, SystemCommandsByNameThenDescription) {
  // The catalogue is empty, yet system commands are still searched. "computer" occurs only in
  // descriptions, so the four hits share a grade and sort by name. "lkscr" would pass the fuzzy
  // rules on "Lock Screen" (k is 3 after l, s starts a word), which makes it a real test that the
  // fuzzy grade is withheld.
  auto cat = Catalogue::build({});
  auto lock = fuzzySearch(*cat, "lock", 12, nullptr);
  ASSERT_FALSE(lock.empty());
  EXPECT_EQ(lock[0].name, "Lock Screen");
  auto comp = fuzzySearch(*cat, "computer", 12, nullptr);
  EXPECT_EQ(names(comp), (std::vector<std::string>{"Lock Screen", "Restart", "Shutdown", "Sleep"}));
  // No fuzzy grade for system commands.
  EXPECT_TRUE(fuzzySearch(*cat, "lkscr", 12, nullptr).empty());
}

TEST(Fuzzy, LimitAndIconsOnlyForTakenApps) {
  std::vector<Item> items;
  for (int i = 0; i < 20; ++i) items.push_back(app("Tool " + std::to_string(100 + i)));
  // Digits sort before P, so this entry ranks behind the twenty numbered tools and falls outside
  // the limit of 5.
  items.push_back(Item{"Tool Pathless", "", "", "app", "app", "", ""});
  auto cat = Catalogue::build(items);
  // Counts the icon lookups: 21 entries match but only the 5 returned may cost a lookup.
  std::vector<std::string> asked;
  auto out = fuzzySearch(*cat, "tool", 5, [&](const std::string& p) {
    asked.push_back(p);
    return "ICON";
  });
  ASSERT_EQ(out.size(), 5u);
  EXPECT_EQ(asked.size(), 5u);
  for (const auto& it : out) EXPECT_EQ(it.iconData, "ICON");
}

// The ranking against a plain reading of its rules, over random names and queries: the filters
// and shortcuts of the fast path must never change the answer.
TEST(Fuzzy, SameAnswerAsThePlainRules) {
  // The fixed seed makes a failing round repeatable.
  std::mt19937 rng(7);
  const std::string alphabet = "abcdeABCDE -._12é";
  auto word = [&](size_t maxLen) {
    std::string w;
    size_t n = 1 + rng() % maxLen;
    for (size_t i = 0; i < n; ++i) {
      // The modulus excludes the last byte of the alphabet. The lead byte of é can be drawn and
      // adds the whole character, but its second byte is never drawn alone, so names stay valid
      // UTF-8.
      size_t k = rng() % (alphabet.size() - 1);
      if (alphabet[k] == '\xc3') w += "é", ++i;
      else if (alphabet[k] != '\xa9') w += alphabet[k];
    }
    return w.empty() ? std::string("a") : w;
  };
  std::vector<Item> items;
  // Every tenth name may be about 80 bytes long, to reach past any handling suited to short names.
  // The number after # makes each name unique, so the expected order has no ties between apps.
  for (int i = 0; i < 400; ++i)
    items.push_back(app(word(i % 10 == 0 ? 80 : 14) + "#" + std::to_string(i)));
  auto cat = Catalogue::build(items);
  for (int round = 0; round < 300; ++round) {
    std::string q = word(4);
    size_t limit = 1 + rng() % 15;
    std::string lq = lowerKeepingInvalid(q);
    std::vector<std::pair<int, std::string>> want;
    for (const auto& it : items) {
      std::string n = lowerKeepingInvalid(it.name);
      // The first rule that holds decides the grade, from equal (0) through prefix (1) and
      // substring (2) to fuzzy (3); -1 drops the entry.
      int g = n == lq                           ? 0
              : n.starts_with(lq)               ? 1
              : n.find(lq) != std::string::npos ? 2
              : fuzzyMatch(lq, n)               ? 3
                                                : -1;
      if (g >= 0) want.push_back({g, it.name});
    }
    for (const auto& c : std::vector<std::pair<std::string, std::string>>{
             {"Lock Screen", "Lock your computer"},
             {"Sleep", "Put computer to sleep"},
             {"Shutdown", "Shut down computer"},
             {"Restart", "Restart computer"},
             {"Task Manager", "Open Task Manager"},
             {"Settings", "Open Windows Settings"},
             {"Recycle Bin", "Empty Recycle Bin"},
             {"Flush DNS", "Reset DNS cache"},
             {"Startup Folder", "Open startup programs folder"},
             {"Hosts File", "Edit hosts file"},
             {"Empty Downloads", "Clear Downloads folder"}}) {
      // A command gets 1 for a hit in its name, even an exact one, and 2 for a hit in its
      // description, so it mixes with apps of those grades.
      if (lowerKeepingInvalid(c.first).find(lq) != std::string::npos) want.push_back({1, c.first});
      else if (lowerKeepingInvalid(c.second).find(lq) != std::string::npos)
        want.push_back({2, c.first});
    }
    // Pairs compare by grade and then by name in byte order. Cutting before this sort could drop
    // better hits.
    std::sort(want.begin(), want.end());
    if (want.size() > limit) want.resize(limit);
    auto got = fuzzySearch(*cat, q, limit, nullptr);
    ASSERT_EQ(got.size(), want.size()) << q;
    for (size_t i = 0; i < got.size(); ++i)
      EXPECT_EQ(got[i].name, want[i].second) << q << " #" << i;
  }
}

TEST(Fuzzy, HistoryAndBlacklistLists) {
  std::vector<std::string> h;
  // The repeated "abc" moves to the front instead of being stored twice.
  for (const char* q : {"abc", "abd", "abc"}) addHistoryEntry(h, q);
  EXPECT_EQ(h, (std::vector<std::string>{"abc", "abd"}));
  EXPECT_FALSE(addHistoryEntry(h, "x"));
  EXPECT_EQ(h.size(), 2u);
  // Fifteen additions overflow the cap of 10: the newest stays in front and the oldest entries
  // fall off the end.
  for (int i = 0; i < 15; ++i) addHistoryEntry(h, "q" + std::to_string(i));
  ASSERT_EQ(h.size(), 10u);
  EXPECT_EQ(h.front(), "q14");
  addHistoryEntry(h, " padded ");  // stored as received
  EXPECT_EQ(h.front(), " padded ");

  std::vector<std::string> b;
  EXPECT_TRUE(addBlacklistEntry(b, "/a"));
  EXPECT_FALSE(addBlacklistEntry(b, "/a"));
  EXPECT_EQ(b, std::vector<std::string>{"/a"});
}

TEST(Text, TrimAnyBytes) {
  EXPECT_EQ(trimUnicode("\u00a0\u3000 hi\t\u2003"), "hi");
  // An invalid byte is not white space, so it is kept and ends the trimming on both sides.
  EXPECT_EQ(trimUnicode(" \xff "), "\xff");
  // An offset beyond the end gives an empty string instead of an error.
  EXPECT_EQ(restAfter("gif", 4), "");
  EXPECT_EQ(restAfter("gif  cats ", 4), "cats");
}

}  // namespace tulvo::search
