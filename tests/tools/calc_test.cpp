#include "tools/calc.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace tulvo {
namespace {

struct CalcCase {
  const char* query;
  const char* want;  // nullptr: no answer
};

TEST(Calc, AnswersAndRefusals) {
  const CalcCase cases[] = {
      {"2+3*4", "14"},
      {"(2+3)*4", "20"},
      {"2^3^2", "64"},
      {"-2^2", "4"},
      {"2^-1", "0.500000"},
      {"2*-3", "-6"},
      {"10/4", "2.500000"},
      {"1/3", "0.333333"},
      {"7%3", "1"},
      {"-7%3", "-1"},
      {"7.5%2", "1.500000"},
      {"2^0.5", "1.414214"},
      {"0.1+0.2", "0.300000"},
      {"1 000 + 1", "1001"},
      {".5+5.", "5.500000"},
      {"10^20", "100000000000000000000.000000"},
      {"0^-1", "+Inf"},
      {"-(0^-1)", "-Inf"},
      {"(0-8)^(1/3)", "NaN"},
      {"  3+4  ", "7"},
      // Values computed independently with python3 (IEEE doubles).
      {"3.7*2.1-5/7", "7.055714"},
      {"123456789*987654321", "121932631112635264"},
      {"-7.5%2", "-1.500000"},
      {"100/7*3", "42.857143"},
      {"(2^10)^0.1", "2"},
      {"(1.5+2.25)*4^0.5-0.1", "7.400000"},
      // Refused.
      {"5/0", nullptr},
      {"5%0", nullptr},
      {"5/-0", nullptr},
      {"(2+3", nullptr},
      {"2(3)", nullptr},
      {"2+3)", nullptr},
      {"--5", nullptr},
      {"1.2.3+1", nullptr},
      {".+1", nullptr},
      {"5+", nullptr},
      {"42", nullptr},
      {"(42)", nullptr},
      {"5", nullptr},
      {"1+\t1", nullptr},
      {"1e5+1", nullptr},
  };
  for (const auto& c : cases) {
    auto got = tryCalc(c.query);
    if (c.want == nullptr) {
      EXPECT_FALSE(got.has_value()) << c.query << " answered " << got.value_or("");
    } else {
      ASSERT_TRUE(got.has_value()) << c.query;
      EXPECT_EQ(*got, c.want) << c.query;
    }
  }
}

// Functions, constants and "!" beyond the plain grammar; reference values from python3's math
// module (angles in radians; marked with "°" or "deg": math.sin(math.radians(x)),
// math.degrees(math.asin(x))).
TEST(Calc, NamedFunctionsMatchPythonMath) {
  struct Named {
    const char* query;
    double want;
  };
  const Named cases[] = {
      {"sqrt(2)*3", 4.242640687119286},
      {"sqrt 16", 4},
      {"cbrt(27)", 3},
      {"abs(-3.5)", 3.5},
      {"round(2.5)", 3},
      {"floor(-1.5)", -2},
      {"ceil(1.2)", 2},
      {"sin(30)", -0.9880316240928618},
      {"sin(pi/2)", 1},
      {"cos(pi)", -1},
      {"sin(1)", 0.8414709848078965},
      {"asin(1)", 1.5707963267948966},
      {"atan(1)", 0.7853981633974483},
      {"sin(30\xC2\xB0)", 0.49999999999999994},
      {"sin 30deg", 0.49999999999999994},
      {"cos(60)deg", 0.5000000000000001},
      {"tan(10\xC2\xB0)", 0.17632698070846498},
      {"2*sin(90deg)", 2},
      {"ln(e)", 1},
      {"log(1000)", 3},
      {"log2(8)", 3},
      {"exp(1)", 2.718281828459045},
      {"pi*2", 6.283185307179586},
      {"e^2", 7.3890560989306495},
      {"\xCF\x80/2", 1.5707963267948966},
      {"5!", 120},
      {"3!+1", 7},
      {"-3!", -6},
      {"SQRT(9)+1", 4},
      {"log 100", 2},
      {"2*sqrt(sqrt(16))", 4},
      {"10!/8!", 90},
  };
  for (const auto& c : cases) {
    auto got = tryCalc(c.query);
    ASSERT_TRUE(got.has_value()) << c.query;
    EXPECT_NEAR(std::stod(*got), c.want, 5e-7 * std::max(1.0, std::fabs(c.want))) << c.query;
  }
}

TEST(Calc, NamedFormsPrintExactAnglesAndRefuseWhatIsNotASum) {
  const CalcCase cases[] = {
      {"sqrt(2)*3", "4.242641"},  // the row the user sees
      {"sin(180\xC2\xB0)", "0"},  // exact multiples of 90 degrees, no rounding residue
      {"cos(90deg)", "0"},
      {"tan(45deg)", "1"},
      {"sin(pi)", "0"},     // nor of pi in radians
      {"cos(pi/2)", "0"},
      {"pi", nullptr},    // a lone constant is a word, not a sum
      {"e", nullptr},
      {"sqrt", nullptr},
      {"sqrt()", nullptr},
      {"tan(90deg)", nullptr},  // no tangent
      {"1000!", nullptr},       // past the largest double: an error, not an infinity
      {"sqrt(-1)", nullptr},   // outside the domain
      {"ln(0)+1", "-Inf"},     // a pole is an infinity, as 0^-1 is
      {"2.5!", nullptr},       // factorial of whole numbers only
      {"sine(30)", nullptr},   // unknown names refuse the query
      {"2pi", nullptr},        // no implicit multiplication
      {"note-taking", nullptr},
      {"1,5+2", nullptr},      // a comma is not part of any number
      {"5 km to m", nullptr},
  };
  for (const auto& c : cases) {
    auto got = tryCalc(c.query);
    if (c.want == nullptr) {
      EXPECT_FALSE(got.has_value()) << c.query << " answered " << got.value_or("");
    } else {
      EXPECT_EQ(got.value_or("(none)"), c.want) << c.query;
    }
  }
  EXPECT_TRUE(tryCalc("170!").has_value());
  EXPECT_FALSE(tryCalc("171!").has_value());
  EXPECT_FALSE(tryCalcAnswer("sin(30)")->degrees);
  EXPECT_TRUE(tryCalcAnswer("sin(30deg)")->degrees);
  // The degrees setting reads unmarked angles as degrees.
  EXPECT_EQ(tryCalcAnswer("sin(30)", true)->result, "0.500000");
  EXPECT_EQ(tryCalcAnswer("acos(0.5)", true)->result, "60");
  EXPECT_TRUE(tryCalcAnswer("sin(30)", true)->degrees);
  EXPECT_FALSE(tryCalcAnswer("sqrt(2)")->degrees);
  EXPECT_FALSE(tryCalcAnswer("2+2")->degrees);
}

TEST(Calc, ErrorTextsFollowTheDecisionOrder) {
  const std::pair<const char*, const char*> cases[] = {
      {"5/0", "division by zero"},
      {"(2+3", "unbalanced parentheses"},
      {"2+3)", "unexpected character at position 3"},
      {"5+", "expected number at position 2"},
      // The later error replaces the earlier; the position is counted without spaces.
      {"1/0 + (2", "unbalanced parentheses"},
      {"5 / 0 + x", "unexpected character at position 4"},
      {"(1/0)+", "expected number at position 6"},
      {"--5", "expected number at position 1"},
      {"2*(3))", "unexpected character at position 5"},
  };
  for (const auto& [expr, want] : cases) EXPECT_EQ(evalExpr(expr).error, want) << expr;
  EXPECT_FALSE(evalExpr("1.2.3").error.empty());
  auto ok = evalExpr("2 ^ 10");
  EXPECT_EQ(ok.error, "");
  EXPECT_EQ(ok.value, 1024);
}

TEST(Calc, NestingIsBoundedAndHugeInputIsHarmless) {
  auto nested = [](int n) { return std::string(n, '(') + "1+1" + std::string(n, ')'); };
  EXPECT_EQ(tryCalc(nested(kMaxCalcNesting)).value_or(""), "2");
  EXPECT_FALSE(tryCalc(nested(kMaxCalcNesting + 1)).has_value());
  EXPECT_FALSE(tryCalc(nested(10000)).has_value());
  EXPECT_FALSE(tryCalc(std::string(100000, '(') + "1+").has_value());
  // A number too large for a double is a malformed number, not infinity.
  EXPECT_FALSE(tryCalc(std::string(400, '9') + "+1").has_value());
  EXPECT_EQ(tryCalc("0." + std::string(400, '0') + "1+1").value_or(""), "1");
}

struct QuickCase {
  const char* query;
  const char* result;  // nullptr: no answer
  const char* desc;
};

TEST(Calc, QuickMathPhrases) {
  const QuickCase cases[] = {
      {"15% of 80", "12", "15% of 80"},
      {"12.5% of 80", "10", "12% of 80"},
      {"17.5 % OF 80", "14", "18% of 80"},
      {"tip 50", "15%\u21927.50  18%\u21929  20%\u219210", "Tip on 50"},
      {"Tip 50 20%", "10 (total: 60)", "20% tip on 50"},
      {"tip 19.99", "15%\u21923.00  18%\u21923.60  20%\u21924.00", "Tip on 19.99"},
      {"tip 64.5 18", "11.61 (total: 76.11)", "18% tip on 64.5"},
      {"tip 50 12.5", nullptr, nullptr},
      {"split 100 3", "33.33 each", "Split 100 among 3"},
      {"split 100 3 ways", "33.33 each", "Split 100 among 3"},
      {"split 250 3 way", "83.33 each", "Split 250 among 3"},
      {"split 100 0", nullptr, nullptr},
      {"20% off 50", "40 (save 10)", "20% off 50"},
      {"20 off 50", "40 (save 10)", "20% off 50"},
      {"20%off 50", "40 (save 10)", "20% off 50"},
      {"33.5% off 59.99", "39.89 (save 20.10)", "34% off 59.99"},
      {"  15% of 80  ", "12", "15% of 80"},
      {"15% of", nullptr, nullptr},
      {"2+2", nullptr, nullptr},
  };
  for (const auto& c : cases) {
    auto got = tryQuickMath(c.query);
    if (c.result == nullptr) {
      EXPECT_FALSE(got.has_value()) << c.query;
      continue;
    }
    ASSERT_TRUE(got.has_value()) << c.query;
    EXPECT_EQ(got->result, c.result) << c.query;
    EXPECT_EQ(got->description, c.desc) << c.query;
  }
  // An overlong amount reads as infinity rather than being refused.
  auto inf = tryQuickMath("10% of " + std::string(400, '9'));
  ASSERT_TRUE(inf.has_value());
  EXPECT_EQ(inf->result, "+Inf");
}

TEST(Calc, NumberFormats) {
  EXPECT_EQ(formatCalcResult(7.5), "7.50");
  EXPECT_EQ(formatCalcResult(100.0 / 3), "33.33");
  EXPECT_EQ(formatCalcResult(-6), "-6");
  EXPECT_EQ(formatCalcResult(1e19), "10000000000000000000.00");
  EXPECT_EQ(formatCalcResult(-1.0 / 0.0), "-Inf");
  EXPECT_EQ(formatCalcResult(std::nan("")), "NaN");
  EXPECT_EQ(formatCalcValue(-9223372036854775808.0), "-9223372036854775808.000000");
  EXPECT_EQ(formatCalcValue(9223372036854774784.0), "9223372036854774784");
  EXPECT_EQ(formatCalcValue(-0.0), "0");
}

TEST(Calc, Items) {
  Item q = quickMathItem({"12", "15% of 80"});
  EXPECT_EQ(q, (Item{"12", "15% of 80", "12", "calc", "calc", "Quick Math", ""}));
  Item c = calcItem("14", "2+3*4");
  EXPECT_EQ(c, (Item{"14", "2+3*4", "14", "calc", "calc", "Calculator", ""}));
}

}  // namespace
}  // namespace tulvo
