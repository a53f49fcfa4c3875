/*
 * Runs the typed field readers over one object holding a field of each awkward kind. A reader's
 * result says whether it delivered a value, while its flag separately marks a field that is
 * present but unusable.
 */
#include "core/json_fields.hpp"

#include <gtest/gtest.h>

namespace tulvo {

// What each reader makes of a field that is missing, null, of another type or out of range.
TEST(JsonFields, ReadersByWhatTheyMakeOfBadFields) {
  // The value of "big" is 2^64 - 1, which fits an unsigned 64-bit integer but not int64_t.
  const json obj = json::parse(R"({"s":"x","n":null,"i":-5,"big":18446744073709551615,
                                   "f":1.5,"b":true,"o":{}})");
  struct Case {
    const char* key;
    // In order: result and flag of readString, result and flag of readInt64, result of
    // readStringOrEmpty.
    bool str, strBad, i64, i64Bad, orEmpty;
  } cases[] = {
      {"s", true, false, false, true, true},    {"missing", false, false, false, false, true},
      {"n", false, false, false, false, true},  {"i", false, true, true, false, false},
      {"big", false, true, false, true, false}, {"f", false, true, false, true, false},
      {"o", false, true, false, true, false},
  };
  for (const auto& c : cases) {
    std::string s = "old";
    int64_t v = 0;
    bool bad = false;
    EXPECT_EQ(readString(obj, c.key, s, bad), c.str) << c.key;
    EXPECT_EQ(bad, c.strBad) << c.key;
    // Cleared so that a flag raised by readString cannot pass for readInt64's answer.
    bad = false;
    EXPECT_EQ(readInt64(obj, c.key, v, bad), c.i64) << c.key;
    EXPECT_EQ(bad, c.i64Bad) << c.key;
    EXPECT_EQ(readStringOrEmpty(obj, c.key, s), c.orEmpty) << c.key;
    // Selects the missing and null fields, where success must also overwrite "old".
    if (c.orEmpty && !c.str) {
      EXPECT_EQ(s, "") << c.key;
    }
  }
  int64_t v = 0;
  bool b = false, bad = false;
  EXPECT_TRUE(readInt64(obj, "i", v, bad));
  EXPECT_EQ(v, -5);
  EXPECT_TRUE(readBool(obj, "b", b, bad));
  EXPECT_TRUE(b);
  EXPECT_FALSE(readBool(obj, "s", b, bad));
  EXPECT_TRUE(bad);
}

}  // namespace tulvo
