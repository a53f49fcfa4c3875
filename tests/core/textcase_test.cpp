/*
 * Feeds the same inputs to three lower-casing functions and compares their results side by side.
 */
#include "core/textcase.hpp"

#include <gtest/gtest.h>

namespace tulvo {

// The three lower-casings differ only in the mapping and in what they make of invalid bytes.
TEST(TextCase, MappingAndInvalidBytes) {
  struct Case {
    // The last sigma of a word becomes ς in the first two columns, but each maps characters singly
    // and gives σ. Likewise İ becomes i plus a combining dot, or a bare i in each.
    std::string in, keeping, replacing, each;
  } cases[] = {
      {"ÀÉÎ Straße ΣΑΣ", "àéî straße σας", "àéî straße σας", "àéî straße σασ"},
      {"ÄBC", "äbc", "äbc", "äbc"},
      {"İx", "i\u0307x", "i\u0307x", "ix"},
      {std::string("A\xff"
                   "B\0C",
                   5),
       std::string("a\xff"
                   "b\0c",
                   5),
       std::string("a\uFFFD"
                   "b\0c",
                   7),
       std::string("a\uFFFD"
                   "b\0c",
                   7)},
      {"Ä\xc3", "ä\xc3", "ä\uFFFD", "ä\uFFFD"},
      {"", "", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(lowerKeepingInvalid(c.in), c.keeping) << c.in;
    EXPECT_EQ(lowerReplacingInvalid(c.in), c.replacing) << c.in;
    EXPECT_EQ(lowerEachReplacingInvalid(c.in), c.each) << c.in;
  }
  // The starting "x" proves that the function appends and does not overwrite.
  std::string out = "x";
  appendLowerEachReplacingInvalid(out, "ÉA");
  EXPECT_EQ(out, "xéa");
}

}  // namespace tulvo
