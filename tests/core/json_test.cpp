#include "core/json.hpp"
#include "core/json_escape.hpp"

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

// A string type with its own allocator, as the vault's wiping strings are.
template <class T>
struct CountingAllocator : std::allocator<T> {
  template <class U>
  struct rebind {
    using other = CountingAllocator<U>;
  };
  CountingAllocator() = default;
  template <class U>
  CountingAllocator(const CountingAllocator<U>&) {}
};

TEST(JsonTest, WrittenStringsParseBackToTheSameText) {
  struct Case {
    std::string in, written, parsed;
  } cases[] = {
      {"plain", R"("plain")", "plain"},
      {"", R"("")", ""},
      {"q\"b\\", R"("q\"b\\")", "q\"b\\"},
      {"a\nb\r\t", R"("a\nb\r\t")", "a\nb\r\t"},
      {std::string("\0\x01\x1f\x7f", 4),
       R"("\u0000\u0001\u001f)"
       "\x7f\"",
       std::string("\0\x01\x1f\x7f", 4)},
      {"caf\xc3\xa9 \xf0\x9f\x90\xb1", "\"caf\xc3\xa9 \xf0\x9f\x90\xb1\"",
       "caf\xc3\xa9 \xf0\x9f\x90\xb1"},
      // Broken UTF-8 (a stray byte, a cut sequence, an overlong form) keeps the output valid JSON.
      {"a\xff"
       "b",
       "\"a\xef\xbf\xbd"
       "b\"",
       "a\xef\xbf\xbd"
       "b"},
      {"\xe2\x82", "\"\xef\xbf\xbd\xef\xbf\xbd\"", "\xef\xbf\xbd\xef\xbf\xbd"},
      {"\xc0\xaf", "\"\xef\xbf\xbd\xef\xbf\xbd\"", "\xef\xbf\xbd\xef\xbf\xbd"},
  };
  for (const auto& c : cases) {
    std::string out = "x";
    appendJsonString(out, c.in);
    EXPECT_EQ(out, "x" + c.written) << c.in;
    auto back = parseJsonBounded(out.substr(1));
    ASSERT_TRUE(back) << c.in;
    EXPECT_EQ(back->get<std::string>(), c.parsed) << c.in;
  }
  std::basic_string<char, std::char_traits<char>, CountingAllocator<char>> other;
  appendJsonString(other, "k\"\x02");
  EXPECT_EQ(std::string(other.data(), other.size()), R"("k\"\u0002")");
}

}  // namespace
}  // namespace tulvo
