/*
 * Checks how text is normalised and cut into three-character grams, and how an index ranks
 * documents by the grams they share with a query. A shared gram adds 10/(holders+1) times the
 * smaller of its two counts, and a document whose lower-cased text contains the raw lower-cased
 * query gains 50. Results below the larger of 1.0 and 0.3 per distinct query gram are dropped. The
 * early tests pin scores worked out by hand; the last one compares random queries with a slow,
 * direct computation of the same rule.
 */
#include "personal/ngram.hpp"

#include <gtest/gtest.h>

#include <random>

#include "core/textcase.hpp"
#include "core/utf8.hpp"

namespace tulvo::personal {
namespace {

// Each punctuation mark becomes one space and runs of spaces are kept, so the comma and the space
// in the first row give two spaces. The emoji is four bytes but one character, and gives one
// space.
TEST(Ngram, NormalizeKeepsCharacterCount) {
  struct Case {
    std::string in, out;
  };
  for (const Case& c : std::vector<Case>{
           {"Hello, World!", "hello  world "},
           {"a\tb\nc", "a b c"},
           {"C:\\Users\\Bob", "c  users bob"},
           {"ÄÖÜ ß 123", "äöü ß 123"},
           {"x\u00A0y", "x y"},        // no-break space is not U+0020
           {"٣٤ Ωmega", "٣٤ ωmega"},   // Arabic-Indic digits are decimal digits
           {"😀a", " a"},
       }) {
    EXPECT_EQ(normalizeText(c.in), c.out) << c.in;
  }
  // Full case mapping may lengthen the text; the walk itself never changes the count.
  std::string low = lowerReplacingInvalid("İx!");
  EXPECT_EQ(utf8::length(normalizeText("İx!")), utf8::length(low));
}

// Three or more characters give one gram per starting position, so "aaaa" gives "aaa" twice.
// Exactly two characters form a single gram of their own, and fewer give none.
TEST(Ngram, ExtractTrigramsByCodePoint) {
  EXPECT_TRUE(extractTrigrams("").empty());
  EXPECT_TRUE(extractTrigrams("a").empty());
  EXPECT_EQ(extractTrigrams("ok"), (std::map<std::string, int>{{"ok", 1}}));
  EXPECT_EQ(extractTrigrams("a b"), (std::map<std::string, int>{{"a b", 1}}));
  EXPECT_EQ(extractTrigrams("aaaa"), (std::map<std::string, int>{{"aaa", 2}}));
  // Four characters in eight bytes give two grams; cutting by bytes would give six and split
  // letters.
  EXPECT_EQ(extractTrigrams("äöüß"), (std::map<std::string, int>{{"äöü", 1}, {"öüß", 1}}));
}

class NgramIndex : public ::testing::Test {
 protected:
  TrigramIndex idx;
  // Keeps the order of the results, so a comparison also checks the ranking.
  std::vector<std::string> ids(const std::vector<SearchResult>& r) {
    std::vector<std::string> out;
    for (const auto& x : r) out.push_back(x.id);
    return out;
  }
};

// The documents do contain "a" and ".", but a query without grams returns nothing before
// substrings matter.
TEST_F(NgramIndex, ShortQueriesFindNothing) {
  idx.add("1", "a", "text");
  idx.add("2", "a.b", "text");
  for (std::string q : {"", "a", ".", " "}) EXPECT_TRUE(idx.search(q, 20).empty()) << q;
}

// Only the two-character document has "ok" as a gram, so it scores 10/2 + 50 = 55. The longer text
// has three-character grams only and is left with the 50.
TEST_F(NgramIndex, TwoCharacterQueryMatchesWholeTextGramOrSubstring) {
  idx.add("exact", "OK", "text");
  idx.add("inside", "this is ok", "text");
  idx.add("none", "nothing here", "text");
  auto r = idx.search("ok", 20);
  ASSERT_EQ(r.size(), 2u);
  // The exact document gets both the gram and the substring bonus.
  EXPECT_EQ(r[0].id, "exact");
  EXPECT_EQ(r[1].id, "inside");
  EXPECT_DOUBLE_EQ(r[1].score, 50.0);
}

TEST_F(NgramIndex, PunctuationQueryFoundBySubstringOnly) {
  idx.add("1", "std::vector", "code");
  idx.add("2", "plain words", "text");
  // The query normalises to a gram of two spaces. The grams of "std  vector" are three characters
  // long, so none equals it and the substring bonus alone finds the document.
  EXPECT_EQ(ids(idx.search("::", 20)), std::vector<std::string>{"1"});
}

TEST_F(NgramIndex, SubstringUsesRawLowerCasedQuery) {
  idx.add("path", "C:\\Users\\bob\\file.txt", "file");
  idx.add("other", "users of bob", "text");
  auto r = idx.search("c:\\users", 20);
  ASSERT_FALSE(r.empty());
  EXPECT_EQ(r[0].id, "path");
  EXPECT_GE(r[0].score, 50.0);
  for (const auto& x : r) {
    if (x.id == "other") {
      // This text shares "use", "ser" and "ers" with the query, each held by two documents, which
      // makes 3 · 10/3 = 10. It would reach 50 only if the colon and backslash were ignored in the
      // substring test.
      EXPECT_LT(x.score, 50.0);
    }
  }
}

TEST_F(NgramIndex, RareGramWeightAndThreshold) {
  // "xyz" is one gram shared by ten documents: 10/11 < 1.0, and no substring bonus ("xyz!" raw).
  for (int i = 0; i < 10; ++i) idx.add("d" + std::to_string(i), "xyz", "text");
  // The query has two grams, "xyz" and "yz ", and no document holds the second. 0.3 · 2 is only
  // 0.6, so the floor of 1.0 decides.
  EXPECT_TRUE(idx.search("xyz!", 20).empty());
  // With nine sharing it, 10/10 = 1.0 reaches the threshold.
  idx.remove("d9");
  // Removal has to lower the holder count as well, and a score equal to the threshold is still
  // returned.
  EXPECT_EQ(idx.search("xyz!", 20).size(), 9u);
  EXPECT_DOUBLE_EQ(idx.search("xyz!", 20)[0].score, 1.0);
}

TEST_F(NgramIndex, ThresholdGrowsWithQueryGrams) {
  // Query of 12 characters = 10 distinct grams → threshold 3.0. A document sharing
  // exactly one rare gram scores 5.0 (1/(1+1)·10); sharing none but with the bonus: 50.
  idx.add("one", "abc", "text");
  // The bonus needs the query inside the document. Here the document lies inside the query, so it
  // gets none.
  auto r = idx.search("abcdefghijkl", 20);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_DOUBLE_EQ(r[0].score, 5.0);
  // Three documents share the gram: 10/4 = 2.5 < 3.0.
  idx.add("two", "abc", "text");
  idx.add("three", "abc", "text");
  EXPECT_TRUE(idx.search("abcdefghijkl", 20).empty());
}

TEST_F(NgramIndex, ReAddReplacesAndRemoveIgnoresUnknown) {
  idx.add("1", "alpha beta", "text");
  idx.add("1", "gamma delta", "link");
  // The grams of the replaced text must be gone too, or the old words would still find the
  // document.
  EXPECT_TRUE(idx.search("alpha", 20).empty());
  auto r = idx.search("gamma", 20);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].category, "link");
  idx.remove("nope");
  EXPECT_EQ(idx.size(), 1u);
  idx.remove("1");
  EXPECT_EQ(idx.size(), 0u);
  EXPECT_TRUE(idx.search("gamma", 20).empty());
}

TEST_F(NgramIndex, LimitAndOrder) {
  idx.add("weak", "report about the annual budget", "text");
  idx.add("strong", "budget", "text");
  for (int i = 0; i < 30; ++i)
    idx.add("n" + std::to_string(i), "budget item " + std::to_string(i), "text");
  auto r = idx.search("budget", 5);
  ASSERT_EQ(r.size(), 5u);
  // Each of the 32 texts holds the four query grams once, so they tie at 50 + 4 · 10/33 and
  // neighbours may be equal.
  for (size_t i = 1; i < r.size(); ++i) EXPECT_GE(r[i - 1].score, r[i].score);
}

TEST_F(NgramIndex, SearchByCategoryLooksAtThreeTimesLimit) {
  // 10 text documents outscore 1 image document; with limit 3 only the best 9 are examined.
  for (int i = 0; i < 10; ++i) idx.add("t" + std::to_string(i), "sunset sunset photo", "text");
  idx.add("img", "sunset", "image");
  // The image shares four grams held by 11 documents, 4 · 10/12 = 3.33, which passes the threshold
  // of 3.0 but ranks eleventh, behind the nine examined.
  EXPECT_TRUE(idx.searchByCategory("sunset photo", "image", 3).empty());
  // A limit of 4 examines twelve places, enough for all 11 documents.
  EXPECT_EQ(ids(idx.searchByCategory("sunset", "image", 4)).size(), 1u);
  auto t = idx.searchByCategory("sunset", "text", 3);
  EXPECT_EQ(t.size(), 3u);
  for (const auto& x : t) EXPECT_EQ(x.category, "text");
}

// Scores computed plainly from the definition (every document gets the substring test), against
// which the index's shortcuts must agree.
std::map<std::string, double> referenceScores(const std::map<std::string, std::string>& docs,
                                              const std::string& q) {
  auto qg = extractTrigrams(normalizeText(q));
  std::map<std::string, double> out;
  if (qg.empty()) return out;
  std::map<std::string, std::map<std::string, int>> grams;
  for (const auto& [id, text] : docs) grams[id] = extractTrigrams(normalizeText(text));
  std::string lq = lowerReplacingInvalid(q);
  for (const auto& [id, text] : docs) {
    double s = 0;
    bool any = false;
    for (const auto& [g, qc] : qg) {
      int holders = 0;
      // Counts documents that hold the gram, not how often it occurs in them.
      for (const auto& [other, og] : grams) holders += og.count(g) ? 1 : 0;
      auto it = grams[id].find(g);
      if (it == grams[id].end()) continue;
      s += (1.0 / double(holders + 1)) * double(std::min(qc, it->second)) * 10.0;
      any = true;
    }
    if (lowerReplacingInvalid(text).find(lq) != std::string::npos) s += 50, any = true;
    if (any && s >= std::max(1.0, 0.3 * double(qg.size()))) out[id] = s;
  }
  return out;
}

TEST_F(NgramIndex, AgreesWithPlainDefinition) {
  const std::vector<std::string> pieces = {
      "ab", "AB", "b c", "Σα", "ΟΣ", "İi", "::", "x-y", "ok", " ", "é", "E\u0301", "12", "c:\\"};
  // The fixed seed gives the same documents and queries on each run, so a mismatch can be
  // repeated.
  std::mt19937 rng(7);
  std::map<std::string, std::string> docs;
  for (int i = 0; i < 150; ++i) {
    std::string t;
    int n = 1 + int(rng() % 8);
    for (int k = 0; k < n; ++k) t += pieces[rng() % pieces.size()];
    docs["d" + std::to_string(i)] = t;
    idx.add("d" + std::to_string(i), t, "text");
  }
  for (int i = 0; i < 300; ++i) {
    std::string q;
    int n = 1 + int(rng() % 3);
    for (int k = 0; k < n; ++k) q += pieces[rng() % pieces.size()];
    auto want = referenceScores(docs, q);
    std::map<std::string, double> got;
    // The limit is above the 150 documents, so no match is cut off before the comparison.
    for (const auto& r : idx.search(q, 1000)) got[r.id] = r.score;
    ASSERT_EQ(got.size(), want.size()) << q;
    for (const auto& [id, s] : want) EXPECT_NEAR(got[id], s, 1e-9) << q << " " << id;
  }
}

}  // namespace
}  // namespace tulvo::personal
