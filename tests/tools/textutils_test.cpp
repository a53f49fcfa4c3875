/*
 * Covers the text tools: counting, case conversion, word splitting and regular expressions, each
 * checked for its value and for the item it is shown as. Case conversion to camel, snake and the
 * like rests on the same word boundaries that the splitting test spells out. Regex queries are
 * first divided into pattern and text, then matched, and the answer is a list with a summary row
 * in front. The last test sends large or malformed input through these and the neighbouring
 * calculator, colour, encoding and conversion parsers.
 */
#include "tools/textutils.hpp"

#include <gtest/gtest.h>

#include "tools/calc.hpp"
#include "tools/colorpicker.hpp"
#include "tools/converter.hpp"
#include "tools/encoding.hpp"
#include "tools/palette.hpp"

namespace tulvo {
namespace {

// Words end at Unicode blanks, so the no-break and ideographic spaces split, while the zero-width
// space does not. U+2028 separates words but adds no line. Empty text has 0 lines, although any
// other text has one more than its newlines.
TEST(TextUtils, WordCount) {
  struct Case {
    const char* text;
    int64_t words, chars, lines;
  };
  // Expected counts from python3 (str.split, len, count("\n") + 1).
  const Case cases[] = {
      {"hello world\nbye", 3, 15, 2},
      {"", 0, 0, 0},
      {"\u00e9", 1, 1, 1},
      {"  a\u00a0b\u3000c\td  ", 4, 11, 1},
      {"line1\n\nline3\n", 2, 13, 4},
      {"\u65e5\u672c\u8a9e \u30c6\u30ad\u30b9\u30c8 \U0001F389 ok", 4, 13, 1},
      {"x\u2028y\u200bz", 2, 5, 1},
      {"ab\xff\xfe cd", 2, 7, 1},  // invalid bytes count one character each
  };
  for (const auto& c : cases) {
    TextStats st = wordCount(c.text);
    EXPECT_EQ(st.words, c.words) << c.text;
    EXPECT_EQ(st.chars, c.chars) << c.text;
    EXPECT_EQ(st.lines, c.lines) << c.text;
  }
}

// The spellings "count " and "Count " are each removed once at the front, so "count Count a"
// leaves just "a". "COUNT" is not a keyword here and is counted as a word.
TEST(TextUtils, WordCountItemDropsOnlyTheKeyword) {
  const std::pair<const char*, const char*> cases[] = {
      {"count a b", "2 words, 3 chars, 1 lines"},
      {"Count a b", "2 words, 3 chars, 1 lines"},
      {"COUNT a b", "3 words, 9 chars, 1 lines"},
      {"count Count a", "1 words, 1 chars, 1 lines"},
  };
  for (const auto& [q, want] : cases) EXPECT_EQ(wordCountItem(q).name, want) << q;
  EXPECT_EQ(wordCountItem("count x"),
            (Item{"1 words, 1 chars, 1 lines", "Text statistics", "1 words, 1 chars, 1 lines",
                  "\U0001F4CA", "calc", "", ""}));
}

// Mode names work in any letter case, and an unknown mode returns the text as it came. In titles
// an apostrophe or hyphen starts a new word but an underscore does not. "ß" has no single capital
// letter and stays.
TEST(TextUtils, CaseConvert) {
  struct Case {
    const char* mode;
    const char* text;
    const char* want;
  };
  const Case cases[] = {
      {"camel", "hello world", "helloWorld"},
      {"pascal", "hello_world", "HelloWorld"},
      {"snake", "someVariableName", "some_variable_name"},
      {"kebab", "XMLFileReader", "xmlfile-reader"},
      {"reverse", "abc", "cba"},
      {"reverse", "h\u00e9\U0001F389", "\U0001F389\u00e9h"},
      {"title", "hello WORLD", "Hello World"},
      {"title", "it's a-b_c 1st", "It'S A-B_c 1st"},
      {"title", "\u01c6ungla \u00e9t\u00e9", "\u01c5ungla \u00c9t\u00e9"},
      {"upper", "stra\u00dfe \u00e9", "STRA\u00dfE \u00c9"},
      {"lower", "\u00c9COLE ABC", "\u00e9cole abc"},
      {"UPPER", "x", "X"},
      {"camel", "parse-XML.file", "parseXmlFile"},
      {"pascal", "myVar2Name", "MyVar2Name"},
      {"snake", "IOStream reader", "iostream_reader"},
      {"camel", "  --  ", ""},
      {"swap", "Mixed Text", "Mixed Text"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(caseConvert(c.mode, c.text), c.want) << c.mode << " " << c.text;
  EXPECT_EQ(caseConvertItem("snake", "aB"),
            (Item{"a_b", "snake case", "a_b", "\U0001F524", "calc", "", ""}));
}

// A new word begins at a capital that follows a small letter or a digit, so a run of capitals
// stays whole: "IOStream" is one word. Repeated separators leave no empty words, and a tab does
// not separate.
TEST(TextUtils, SplitWords) {
  using V = std::vector<std::string>;
  EXPECT_EQ(splitWords("IOStream"), V({"IOStream"}));
  EXPECT_EQ(splitWords("parseXML"), V({"parse", "XML"}));
  EXPECT_EQ(splitWords("myVar2Name"), V({"my", "Var2", "Name"}));
  EXPECT_EQ(splitWords("a\tb--c..D"), V({"a\tb", "c", "D"}));
  EXPECT_EQ(splitWords("\u00e9t\u00e9\u00c9t\u00e9"), V({"\u00e9t\u00e9", "\u00c9t\u00e9"}));
  EXPECT_EQ(splitWords(""), V{});
}

TEST(TextUtils, RegexMatches) {
  auto items = testRegex("\\d+", "a1b22c333");
  // One summary row and one row for each of the three matches.
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0], (Item{"3 match(es)", "/\\d+/", "", "\u2705", "calc", "", ""}));
  EXPECT_EQ(items[1], (Item{"1", "Match 1", "", "\U0001F4CB", "calc", "", ""}));
  EXPECT_EQ(items[2].name, "22");
  EXPECT_EQ(items[3].name, "333");
  EXPECT_EQ(items[3].desc, "Match 3");

  EXPECT_EQ(testRegex("a.c", "abc adc")[0].name, "2 match(es)");
  // Leftmost-first: the first alternative wins even when a later one is longer.
  auto alt = testRegex("a|ab", "ab");
  ASSERT_EQ(alt.size(), 2u);
  EXPECT_EQ(alt[1].name, "a");
  // Empty matches: one per position, none right behind a match.
  EXPECT_EQ(testRegex("x*", "axxb")[0].name, "3 match(es)");
  // Each "é" is two bytes, yet the search moves on by characters: before, between and after them
  // makes 3, where bytes would make 5.
  EXPECT_EQ(testRegex("", "\u00e9\u00e9")[0].name, "3 match(es)");
  EXPECT_EQ(testRegex("^a", "aaa")[0].name, "1 match(es)");

  auto many = testRegex("\\w", "abcdefghijkl");
  // Twelve matches show as a summary, the first ten and a closing row for the other 2, which
  // happens to be 12 rows again.
  ASSERT_EQ(many.size(), 12u);
  EXPECT_EQ(many[0].name, "12 match(es)");
  EXPECT_EQ(many[10].name, "j");
  EXPECT_EQ(many[11], (Item{"... and 2 more", "", "", "\U0001F4CB", "calc", "", ""}));

  auto none = testRegex("x", "abc");
  ASSERT_EQ(none.size(), 1u);
  EXPECT_EQ(none[0], (Item{"No matches", "/x/ in \"abc\"", "", "\U0001F50D", "calc", "", ""}));

  auto bad = testRegex("(", "x");
  ASSERT_EQ(bad.size(), 1u);
  EXPECT_EQ(bad[0].name, "Invalid regex");
  EXPECT_EQ(bad[0].icon, "\u274C");
  EXPECT_FALSE(bad[0].desc.empty());
  EXPECT_EQ(testRegex("(a)\\1", "aa")[0].name, "Invalid regex");  // no backreferences
}

// A pattern between slashes may contain blanks; otherwise it ends at the first blank. "/a b/" has
// no text behind its closing slash, so it falls back to the second form: pattern "/a" and text
// "b/".
TEST(TextUtils, RegexQueryForms) {
  struct Case {
    const char* rest;
    const char* first;  // name of the first item; nullptr: nothing to run
    // Null skips the check where the text is the regex library's own error message.
    const char* desc;
  };
  const Case cases[] = {
      {"\\d+ a1b22c333", "3 match(es)", "/\\d+/"},
      {"/a.c/ abc adc", "2 match(es)", "/a.c/"},
      {"/a b/ xa bx", "1 match(es)", "/a b/"},
      {"( x", "Invalid regex", nullptr},
      {"//x/ a", "No matches", "///x// in \"a\""},
      {"/a/", nullptr, nullptr},
      {"/ab/   ", nullptr, nullptr},
      {"/a b/", "No matches", "//a/ in \"b/\""},
      {"abc", nullptr, nullptr},
      {"", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    auto got = regexQuery(c.rest);
    if (c.first == nullptr) {
      EXPECT_FALSE(got.has_value()) << c.rest;
      continue;
    }
    ASSERT_TRUE(got.has_value()) << c.rest;
    EXPECT_EQ(got->front().name, c.first) << c.rest;
    if (c.desc) {
      EXPECT_EQ(got->front().desc, c.desc) << c.rest;
    }
  }
  auto digits = regexQuery("\\d+ a1b22c333");
  ASSERT_EQ(digits->size(), 4u);
  EXPECT_EQ((*digits)[3].name, "333");
}

TEST(TextUtils, RegexStaysLinearOnHostileInput) {
  // Catastrophic for backtracking engines; RE2 answers at once.
  std::string text(20000, 'a');
  EXPECT_EQ(testRegex("(a+)+$", text + "b")[0].name, "No matches");
  EXPECT_EQ(testRegex("(x+x+)+y", std::string(5000, 'x'))[0].name, "No matches");
  // Nested repeats multiply to a billion copies, so the pattern is refused when it is compiled.
  EXPECT_EQ(testRegex("((a{1000}){1000}){1000}", "a")[0].name, "Invalid regex");
  // Bytes that are not UTF-8 do not stop the search. The literal is split because "a" is a hex
  // digit and would be read as part of the escape before it.
  EXPECT_EQ(testRegex("a",
                      "\xff\xfe"
                      "a\xc3")[0]
                .name,
            "1 match(es)");
}

}  // namespace
}  // namespace tulvo

namespace tulvo {
namespace {

// Every parser of the quick tools takes arbitrary bytes and answers (or declines) promptly.
TEST(TextUtils, HostileTextNeverBreaksTheTools) {
  // The text with a zero byte needs its length given, or it would end at "a".
  const std::string hostile[] = {
      std::string(100000, '('),
      std::string(100000, '9') + " to hex",
      std::string(5000, '9') + " m to cm",
      "\xff\xfe\xc3 to \xc3\x28",
      std::string("a\0b", 3) + " to 16",
      "urldecode " + std::string(10000, '%'),
      "b64d " + std::string(10001, '='),
      "b64d " + std::string(100000, 'A'),
      "md5 " + std::string(1 << 20, 'x'),
      "color " + std::string(50000, '#'),
      "rgb(" + std::string(10000, ' ') + "1,2,3)",
      std::string(50000, '\xe2'),
  };
  for (const auto& s : hostile) {
    (void)tryConvert(s);
    (void)parseColor(s);
    (void)generateColorPalette(s);
    (void)parseBaseConvert(s);
    (void)parseHash(s);
    (void)parseURLEncode(s);
    (void)parseBase64(s);
    (void)tryCalc(s);
    (void)tryQuickMath(s);
    // A character takes at least one byte and a broken byte counts as one character, so the count
    // can never exceed the size.
    EXPECT_LE(wordCount(s).chars, static_cast<int64_t>(s.size()));
    // An empty conversion is acceptable only for text that holds no words at all.
    for (const char* mode : {"upper", "title", "camel", "snake", "reverse"})
      EXPECT_FALSE(caseConvert(mode, s).empty() && !splitWords(s).empty()) << mode;
    // There is a row for every outcome, be it matches, none or a bad pattern. The pattern is cut
    // to 2000 bytes, the text is not.
    EXPECT_FALSE(testRegex(s.substr(0, 2000), s).empty());
  }
  auto b64 = parseBase64("b64d " + std::string(100000, 'A'));
  ASSERT_TRUE(b64.has_value());
  // Four base64 characters carry three bytes, so 100000 of them decode to 75000, and the name
  // holds the result uncut.
  EXPECT_EQ((*b64)[0].name.size(), 75000u);
}

}  // namespace
}  // namespace tulvo
