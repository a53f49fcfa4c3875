#include "core/json.hpp"

#include <gtest/gtest.h>

namespace tulvo {
namespace {

std::string nested(size_t depth, char open = '[', char close = ']') {
  return std::string(depth, open) + std::string(depth, close);
}

TEST(JsonTest, NestingDepthIgnoresBracketsInStrings) {
  struct Case {
    std::string text;
    size_t depth;
  } cases[] = {
      {"", 0},
      {"42", 0},
      {"[]", 1},
      {R"({"a":[{"b":[]}]})", 4},
      {R"(["[[[[", "\"[[", "\\"])", 1},  // escaped quote and escaped backslash
      {R"([[1],[2],[3]])", 2},
      {"]]]][", 1},  // stray closers do not go below zero
  };
  for (const auto& c : cases) EXPECT_EQ(jsonNestingDepth(c.text), c.depth) << c.text;
  // Counting stops once past the limit, so a huge document costs no more than needed.
  EXPECT_EQ(jsonNestingDepth(nested(50000), 10), 11u);
}

TEST(JsonTest, BoundedParseRefusesDeepNestingWithoutBuildingIt) {
  EXPECT_TRUE(parseJsonBounded(nested(kMaxJsonDepth)));
  for (const auto& text : {nested(kMaxJsonDepth + 1), nested(50000), std::string(50000, '[')}) {
    auto r = parseJsonBounded(text);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "JSON nested deeper than 256 levels");
  }
  std::string objects;
  for (int i = 0; i < 50000; ++i) objects += "{\"a\":";
  EXPECT_FALSE(parseJsonBounded(objects + "1" + std::string(50000, '}')));
  EXPECT_EQ(parseJsonBounded("{\"a\": [1,").error(), "invalid JSON");
  EXPECT_EQ(parseJsonBounded("\"\xff\"").error(), "invalid JSON");
  EXPECT_EQ(*parseJsonBounded(R"({"k":["[{"]})"), json::parse(R"({"k":["[{"]})"));
}

}  // namespace
}  // namespace tulvo
