/*
 * Tests unit conversion from the typed phrase to the finished result row. A phrase is split into
 * an amount and two units, the units are reduced to short canonical names, and the result is
 * computed from factors or, for temperatures, by separate rules. The lower layers, namely name
 * normalisation, factor lookup and the two number printers, are also tested directly, so a failing
 * phrase can be traced to its layer.
 */
#include "tools/converter.hpp"

#include <gtest/gtest.h>

namespace tulvo {
namespace {

TEST(Converter, AnswersAndRefusals) {
  // Units must be of one kind, and ms counts as a speed, which is why 5 ms to s is refused.
  // Results are rounded to six decimals before trailing zeros are cut, so 1 mg in tonnes, 0.000001
  // thousandths, ends as 0. The cup and teaspoon factors are themselves rounded, hence 479.999675
  // and not 480. A signed amount is not accepted.
  const std::pair<const char*, const char*> cases[] = {
      {"1 in to cm", "2.54"},
      {"1 mi to km", "1.609344"},
      {"5 km to m", "5000"},
      {"5km in m", "5000"},
      {"100 C to F", "212"},
      {"0 kelvin as celsius", "-273.15"},
      {"5 km into m", "5000"},
      {"1 INCH INTO cm", "2.54"},
      {"32 \u00b0f to c", "0"},
      {"20 \u2103 to \u2109", "68"},
      {"1 gb to mb", "1000"},
      {"1 gib to mib", "1024"},
      {"8 bit to b", "1"},
      {"1 hour = min", "60"},
      {"1 acre to ha", "0.404686"},
      {"1 mg to t", "0"},
      {"10 cup to tsp", "479.999675"},
      {"5 C TO c", "5"},
      {"  3 Feet to Inches  ", "36"},
      // Computed independently with python3 (factor × x ÷ factor, six decimals, zeros cut).
      {"26.2 mi to m", "42164.8128"},
      {"150 lb to kg", "68.0388"},
      {"3.5 gal to l", "13.248935"},
      {"60 mph to kph", "96.560563"},
      {"500 gb to gib", "465.661287"},
      {"98.6 f to c", "37"},
      {"1 gbit to mib", "119.20929"},
      {"300 k to f", "80.33"},
      {"2.5 days to hours", "60"},
      // Refused.
      {"5 ms to s", nullptr},
      {"5 c to m", nullptr},
      {"5 furlongs to m", nullptr},
      {"1.2.3 m to cm", nullptr},
      {". m to cm", nullptr},
      {"5 m to kg", nullptr},
      {"5 m/s to kph", nullptr},
      {"5 m into cm", "500"},
      {"-5 m to cm", nullptr},
  };
  for (const auto& [q, want] : cases) {
    auto got = tryConvert(q);
    if (want == nullptr) {
      EXPECT_FALSE(got.has_value()) << q << " answered " << (got ? got->result : "");
      continue;
    }
    ASSERT_TRUE(got.has_value()) << q;
    EXPECT_EQ(got->result, want) << q;
  }
}

// The record keeps canonical unit names whatever was typed. In the row, the first field has the
// unit while the third has the bare number: 2.5 / 1.609344 = 1.553428.
TEST(Converter, RecordAndItem) {
  auto c = tryConvert("2.5 Kilometers to Miles");
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(c->from, "km");
  EXPECT_EQ(c->to, "mi");
  EXPECT_EQ(c->input, 2.5);
  EXPECT_EQ(unitItem(*c),
            (Item{"1.553428 mi", "2.5 km", "1.553428", "convert", "calc", "Unit Converter", ""}));
}

TEST(Converter, NormalizeAndFactors) {
  EXPECT_EQ(normalizeUnit(" Tablespoons "), "tbsp");
  EXPECT_EQ(normalizeUnit("\u00b0C"), "c");
  EXPECT_EQ(normalizeUnit("KN"), "knot");
  // An unknown unit is not an error at this stage; it comes back in lower case, and the factor
  // lookup is what rejects it.
  EXPECT_EQ(normalizeUnit("Furlong"), "furlong");
  ASSERT_TRUE(getUnitFactor("tib").has_value());
  EXPECT_EQ(getUnitFactor("tib")->factor, 1099511627776.0);
  EXPECT_EQ(getUnitFactor("ms")->category, "speed");
  // Temperatures have no factor because their scales differ by an offset as well as a ratio, so
  // conversion must treat them before looking one up.
  EXPECT_FALSE(getUnitFactor("c").has_value());
  EXPECT_FALSE(convert("k", "kg", 1).has_value());
  EXPECT_DOUBLE_EQ(*convert("k", "k", 5), 5);
}

TEST(Converter, Formats) {
  // The value rounds to zero at six decimals but keeps its sign.
  EXPECT_EQ(formatResult(-0.0000001), "-0");
  EXPECT_EQ(formatResult(1e15), "1000000000000000");
  EXPECT_EQ(formatResult(123456789012345.0), "123456789012345");
  EXPECT_EQ(formatResult(1.5), "1.5");
  // The exponent form starts below 0.0001 and again at 1e21, so 1e20 is still written out in full.
  const std::pair<double, const char*> shortCases[] = {
      {100, "100"},
      {2.5, "2.5"},
      {0.0001, "0.0001"},
      {0.00001, "1e-05"},
      {1e20, "100000000000000000000"},
      {1e21, "1e+21"},
      {0.1, "0.1"},
  };
  for (const auto& [v, want] : shortCases) EXPECT_EQ(formatShortNumber(v), want) << v;
}

}  // namespace
}  // namespace tulvo
