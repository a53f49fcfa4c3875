#pragma once
// The inline calculators: everyday quick-math phrases and the arithmetic expression evaluator.
// Pure functions of the query text; safe on any thread.
#include <optional>
#include <string>
#include <string_view>

#include "core/item.hpp"

namespace tulvo {

/// One evaluation: the value, or the first-decided error text ("division by zero",
/// "unbalanced parentheses", "unexpected character at position N", "expected number at
/// position N", a malformed-number message, or "expression nested too deeply").
struct CalcValue {
  double value = 0;
  std::string error;  // empty on success
};

/// Parenthesis nesting beyond this is refused, so hostile input cannot exhaust the stack.
inline constexpr int kMaxCalcNesting = 200;

/// Evaluates one expression (ASCII spaces ignored). On failure value is 0 and error is set.
CalcValue evalExpr(std::string_view expr);

/// The calculator's answer for a query (trimmed by the caller or not), or nothing when the
/// query is not an expression or its evaluation fails. Beyond the plain arithmetic grammar it
/// reads functions (sqrt, cbrt, abs, round, floor, ceil, sin, cos, tan, asin, acos, atan, ln,
/// log, log2, exp; angles in radians unless an operand says "°" or "deg"), the constants pi (or
/// π) and e, and a postfix "!" (past 170! an error, not an infinity).
std::optional<std::string> tryCalc(std::string_view query);

struct CalcAnswer {
  std::string result;
  bool degrees = false;  // a trigonometric function read or answered degrees
};
/// tryCalc with what the row should say about how it read the query. `degrees`: unmarked angles
/// are degrees (the user's setting), else radians.
std::optional<CalcAnswer> tryCalcAnswer(std::string_view query, bool degrees = false);

struct QuickMath {
  std::string result;
  std::string description;
};
/// "15% of 80", "tip 50", "tip 50 20%", "split 100 3 ways", "20% off 50"; nothing otherwise.
std::optional<QuickMath> tryQuickMath(std::string_view query);

/// Quick-math number format: integers plainly, anything else with two decimals.
std::string formatCalcResult(double v);
/// Calculator number format: integers plainly, anything else with six decimals.
std::string formatCalcValue(double v);

/// Result items for the dispatcher: extra "Quick Math" / "Calculator", category "calc".
Item quickMathItem(const QuickMath& q);
/// `query` is the trimmed query, shown as the description.
Item calcItem(const std::string& result, std::string_view query);

// Shared number helpers (also used by the converters).
/// Fixed notation with `decimals` digits, locale-independent; "+Inf", "-Inf", "NaN" for the
/// non-finite values.
std::string formatFixed(double v, int decimals);
/// Reads a run of digits and dots as a decimal number. Fails on an empty run, a second dot or
/// a value too large for a double (tiny values become 0 or a subnormal).
std::optional<double> parseDecimal(std::string_view digits);

}  // namespace tulvo
