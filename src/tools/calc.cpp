#include "tools/calc.hpp"

#include <re2/re2.h>

#include <charconv>
#include <cmath>
#include <limits>

#include "core/strutil.hpp"

namespace tulvo {

namespace {

constexpr double kTwo63 = 9223372036854775808.0;

bool isDigitOrDot(char c) { return (c >= '0' && c <= '9') || c == '.'; }

// Recursive descent over the space-free text. Errors are recorded and parsing goes on with 0 in
// place of the failed operand; only evalExpr's final decision counts.
class Parser {
 public:
  explicit Parser(std::string text) : s_(std::move(text)) {}

  CalcValue run() {
    double v = parseExpr();
    if (tooDeep_) return {0, "expression nested too deeply"};
    if (pos_ != s_.size()) return {0, strformat("unexpected character at position %zu", pos_)};
    if (depth_ != 0) return {0, "unbalanced parentheses"};
    if (!error_.empty()) return {0, error_};
    return {v, ""};
  }

 private:
  bool at(char c) const { return pos_ < s_.size() && s_[pos_] == c; }

  double parseExpr() {
    double v = parseTerm();
    while (at('+') || at('-')) {
      char op = s_[pos_++];
      double r = parseTerm();
      v = op == '+' ? v + r : v - r;
    }
    return v;
  }

  double parseTerm() {
    double v = parsePower();
    while (at('*') || at('/') || at('%')) {
      char op = s_[pos_++];
      double r = parsePower();
      if (op == '*') {
        v *= r;
        continue;
      }
      if (r == 0) {  // also -0; a NaN divisor is divided by
        error_ = "division by zero";
        return 0;
      }
      v = op == '/' ? v / r : std::fmod(v, r);
    }
    return v;
  }

  // Left-associative on purpose: 2^3^2 is (2^3)^2.
  double parsePower() {
    double v = parseUnary();
    while (at('^')) {
      ++pos_;
      v = std::pow(v, parseUnary());
    }
    return v;
  }

  // One sign at most, binding tighter than "^": -2^2 is (-2)^2.
  double parseUnary() {
    if (at('-')) {
      ++pos_;
      return -parsePrimary();
    }
    if (at('+')) ++pos_;
    return parsePrimary();
  }

  double parsePrimary() {
    if (!at('(')) return parseNumber();
    if (nesting_ >= kMaxCalcNesting) {
      // Stop reading altogether: the answer is decided by tooDeep_.
      tooDeep_ = true;
      pos_ = s_.size();
      return 0;
    }
    ++pos_;
    ++depth_;
    ++nesting_;
    double v = parseExpr();
    --nesting_;
    if (at(')')) {
      ++pos_;
      --depth_;
    }
    return v;
  }

  double parseNumber() {
    size_t start = pos_;
    while (pos_ < s_.size() && isDigitOrDot(s_[pos_])) ++pos_;
    if (pos_ == start) {
      error_ = strformat("expected number at position %zu", start);
      return 0;
    }
    std::string_view run(s_.data() + start, pos_ - start);
    auto v = parseDecimal(run);
    if (!v) {
      error_ = "invalid number \"" + std::string(run) + "\"";
      return 0;
    }
    return *v;
  }

  std::string s_;
  size_t pos_ = 0;
  int depth_ = 0;    // unmatched "(" consumed so far
  int nesting_ = 0;  // parentheses being parsed right now (recursion depth)
  bool tooDeep_ = false;
  std::string error_;
};

bool isCalcChar(char c) {
  switch (c) {
    case ' ': case '\t': case '\n': case '\f': case '\r':
    case '+': case '-': case '*': case '/': case '.': case '(': case ')': case '%': case '^':
      return true;
    default:
      return c >= '0' && c <= '9';
  }
}

// Overlong digit strings read as infinity here, as the phrases promise.
double phraseNumber(std::string_view s) {
  return parseDecimal(s).value_or(std::numeric_limits<double>::infinity());
}

std::string wholeNumber(double v) { return std::to_string(static_cast<long long>(v)); }

}  // namespace

std::optional<double> parseDecimal(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  for (char c : digits)
    if (!isDigitOrDot(c)) return std::nullopt;
  double v = 0;
  auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v,
                                   std::chars_format::fixed);
  if (ptr != digits.data() + digits.size()) return std::nullopt;  // "1.2.3", "."
  if (ec == std::errc::result_out_of_range) {
    // Too large or too small: an integer part other than zeros means too large.
    std::string_view ip = digits.substr(0, digits.find('.'));
    if (ip.find_first_not_of('0') != std::string_view::npos) return std::nullopt;
    return 0.0;
  }
  if (ec != std::errc()) return std::nullopt;
  return v;
}

std::string formatFixed(double v, int decimals) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  if (r.ec != std::errc()) return "NaN";
  return std::string(buf, r.ptr);
}

std::string formatCalcValue(double v) {
  if (v == std::trunc(v) && std::fabs(v) < kTwo63) return wholeNumber(v);
  return formatFixed(v, 6);
}

std::string formatCalcResult(double v) {
  if (v == std::trunc(v) && std::fabs(v) < kTwo63) return wholeNumber(v);
  return formatFixed(v, 2);
}

CalcValue evalExpr(std::string_view expr) {
  std::string s;
  s.reserve(expr.size());
  for (char c : expr)
    if (c != ' ') s += c;
  return Parser(std::move(s)).run();
}

std::optional<std::string> tryCalc(std::string_view query) {
  std::string_view t = trim(query);
  if (t.size() < 2) return std::nullopt;
  for (char c : t)
    if (!isCalcChar(c)) return std::nullopt;
  if (t.find_first_of("+-*/^%") == std::string_view::npos) return std::nullopt;
  CalcValue r = evalExpr(t);
  if (!r.error.empty()) return std::nullopt;
  return formatCalcValue(r.value);
}

std::optional<QuickMath> tryQuickMath(std::string_view query) {
  static const RE2 percentOf(R"(^(\d+(?:\.\d+)?)\s*%\s*of\s+(\d+(?:\.\d+)?)$)");
  static const RE2 tip(R"(^tip\s+(\d+(?:\.\d+)?)(?:\s+(\d+)%?)?$)");
  static const RE2 split(R"(^split\s+(\d+(?:\.\d+)?)\s+(\d+)(?:\s+ways?)?$)");
  static const RE2 off(R"(^(\d+(?:\.\d+)?)\s*%?\s*off\s+(\d+(?:\.\d+)?)$)");

  std::string q = toLowerAscii(trim(query));
  std::string a, b;
  if (RE2::FullMatch(q, percentOf, &a, &b)) {
    double av = phraseNumber(a), bv = phraseNumber(b);
    return QuickMath{formatCalcResult(bv * (av / 100)), formatFixed(av, 0) + "% of " + b};
  }
  if (RE2::FullMatch(q, tip, &a, &b)) {
    double amount = phraseNumber(a);
    if (!b.empty()) {
      double p = phraseNumber(b);
      double t = p * amount / 100;
      return QuickMath{formatCalcResult(t) + " (total: " + formatCalcResult(amount + t) + ")",
                       formatFixed(p, 0) + "% tip on " + a};
    }
    return QuickMath{"15%\u2192" + formatCalcResult(amount * 0.15) + "  18%\u2192" +
                         formatCalcResult(0.18 * amount) + "  20%\u2192" +
                         formatCalcResult(0.2 * amount),
                     "Tip on " + a};
  }
  if (RE2::FullMatch(q, split, &a, &b)) {
    double n = phraseNumber(b);
    if (n > 0)
      return QuickMath{formatCalcResult(phraseNumber(a) / n) + " each",
                       "Split " + a + " among " + b};
  }
  if (RE2::FullMatch(q, off, &a, &b)) {
    double pct = phraseNumber(a), price = phraseNumber(b);
    double d = price * pct / 100;
    return QuickMath{formatCalcResult(price - d) + " (save " + formatCalcResult(d) + ")",
                     formatFixed(pct, 0) + "% off " + b};
  }
  return std::nullopt;
}

Item quickMathItem(const QuickMath& q) {
  return Item{q.result, q.description, q.result, "calc", "calc", "Quick Math", ""};
}

Item calcItem(const std::string& result, std::string_view query) {
  return Item{result, std::string(query), result, "calc", "calc", "Calculator", ""};
}

}  // namespace tulvo
