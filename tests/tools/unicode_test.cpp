/*
 * Pins the built-in character table, its search and the JSON form of an entry. The search tests
 * take their expected values from the table's order, so moving entries at its start can break them
 * even when nothing is lost.
 */
#include "tools/unicode.hpp"

#include <gtest/gtest.h>

#include <set>

#include "core/utf8.hpp"

namespace tulvo {
namespace {

TEST(UnicodeTest, TableShape) {
  const auto all = allUnicode();
  ASSERT_EQ(all.size(), 422u);
  EXPECT_EQ(all.front(), (UnicodeEntry{"→", "right arrow", "arrow right direction"}));
  EXPECT_EQ(all.back(), (UnicodeEntry{"Ⓩ", "circled Z", "letter z circle"}));
  // The circled letters close the table: 422 - 26 = 396 is the index of the first.
  EXPECT_EQ(all[all.size() - 26].ch, "Ⓐ");
  std::set<std::string> seen;
  for (const auto& e : all) {
    EXPECT_TRUE(seen.insert(e.ch).second) << "duplicate " << e.ch;
    // The length is in code points, so an entry cannot carry a combining mark or variation
    // selector.
    EXPECT_EQ(utf8::length(e.ch), 1u) << e.ch;
    EXPECT_FALSE(e.name.empty()) << e.ch;
  }
  bool infinity = false;
  for (const auto& e : all) infinity |= e.ch == "∞" && e.name == "infinity";
  EXPECT_TRUE(infinity);
  // Characters that text normalisation would fold are the real code points.
  EXPECT_TRUE(seen.count("\u2126"));  // ohm sign
}

TEST(UnicodeTest, Search) {
  const auto all = allUnicode();
  // An empty query gives the first 50 entries; "arrow" stops at the same number.
  EXPECT_EQ(searchUnicode(""), std::vector<UnicodeEntry>(all.begin(), all.begin() + 50));
  auto arrows = searchUnicode("arrow");
  EXPECT_EQ(arrows.size(), 50u);
  EXPECT_EQ(arrows.at(0).ch, "→");
  auto z = searchUnicode("circled z");
  ASSERT_EQ(z.size(), 1u);
  EXPECT_EQ(z[0].ch, "Ⓩ");
  // Outer blanks and case are ignored.
  EXPECT_EQ(searchUnicode("  CIRCLED Z "), z);
  EXPECT_EQ(searchUnicode("∞").at(0).name, "infinity");
  EXPECT_TRUE(searchUnicode("nothing-like-this").empty());
  EXPECT_TRUE(searchUnicode(":arrow").empty());  // no ":" handling here
}

TEST(UnicodeTest, EntryJson) {
  json j = UnicodeEntry{"→", "right arrow", "arrow right direction"};
  EXPECT_EQ(j.dump(), R"({"char":"→","name":"right arrow","keywords":"arrow right direction"})");
}

}  // namespace
}  // namespace tulvo
