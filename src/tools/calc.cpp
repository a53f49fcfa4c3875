#include "tools/calc.hpp"

#include <re2/re2.h>

#include <charconv>
#include <cmath>
#include <limits>

#include "core/i18n.hpp"
#include "core/strutil.hpp"

namespace tulvo {

namespace {

// 2^63, one past the largest long long. Whole values are cast only strictly below it, since
// casting a double outside the range is undefined.
constexpr double kTwo63 = 9223372036854775808.0;

bool isDigitOrDot(char c) { return (c >= '0' && c <= '9') || c == '.'; }
bool isAsciiLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

constexpr double kPiValue = 3.14159265358979323846;
constexpr const char* kPi = "\xCF\x80";      // π
constexpr const char* kDegree = "\xC2\xB0";  // °

// Trigonometry in degrees: whole multiples of 90 (and 45 for tan) are exact, so sin(180°) is 0
// and tan(45°) is 1 rather than a rounding residue.
double sinDeg(double x) {
  double r = std::fmod(x, 360.0);
  if (r == std::trunc(r) && std::fmod(r, 90.0) == 0) {
    static const double exact[] = {0, 1, 0, -1};
    // fmod keeps the sign of x, so r / 90 runs from -3 to 3 and needs the shift. For -90 it is -1,
    // and (-1 % 4 + 4) % 4 is 3, which picks -1.
    return exact[((long long)(r / 90) % 4 + 4) % 4];
  }
  return std::sin(r * kPiValue / 180);
}
// cos x is sin(x + 90). Reducing x first keeps the added 90 from being lost to rounding when x is
// huge; cos(90) becomes sinDeg(180), exactly 0.
double cosDeg(double x) { return sinDeg(std::fmod(x, 360.0) + 90); }
double tanDeg(double x) {
  // tan repeats every 180 degrees, so the index counts steps of 45: 0, 45, 90 and 135 give 0, 1,
  // NaN and -1.
  double r = std::fmod(x, 180.0);
  if (r == std::trunc(r) && std::fmod(r, 45.0) == 0) {
    long long k = ((long long)(r / 45) % 4 + 4) % 4;
    if (k == 2) return std::numeric_limits<double>::quiet_NaN();  // 90 degrees: no tangent
    static const double exact[] = {0, 1, 0, -1};
    return exact[k];
  }
  return std::tan(r * kPiValue / 180);
}
// Inverse functions answer angles: a residue below 1e-9 of a whole degree is rounding (acos(0.5)).
double toDeg(double rad) {
  double d = rad * 180 / kPiValue;
  double w = std::round(d);
  return std::fabs(d - w) < 1e-9 ? w : d;
}

// In radians a residue below 1e-12 of a result of sin, cos or tan is rounding (sin(pi) is 0).
double snap(double v) { return std::fabs(v) < 1e-12 ? 0.0 : v; }

struct CalcFunction {
  const char* name;
  double (*fn)(double);   // in degrees where `degrees`
  bool degrees;           // takes or answers an angle
  bool domainError;  // a NaN from a number argument means the argument was outside the domain
  double (*radians)(double) = nullptr;  // the same in radians, for an angle function
};

const CalcFunction kFunctions[] = {
    {"sqrt", [](double x) { return std::sqrt(x); }, false, true},
    {"cbrt", [](double x) { return std::cbrt(x); }, false, false},
    {"abs", [](double x) { return std::fabs(x); }, false, false},
    {"round", [](double x) { return std::round(x); }, false, false},
    {"floor", [](double x) { return std::floor(x); }, false, false},
    {"ceil", [](double x) { return std::ceil(x); }, false, false},
    {"sin", sinDeg, true, false, [](double x) { return snap(std::sin(x)); }},
    {"cos", cosDeg, true, false, [](double x) { return snap(std::cos(x)); }},
    {"tan", tanDeg, true, true, [](double x) { return snap(std::tan(x)); }},
    {"asin", [](double x) { return toDeg(std::asin(x)); }, true, true,
     [](double x) { return std::asin(x); }},
    {"acos", [](double x) { return toDeg(std::acos(x)); }, true, true,
     [](double x) { return std::acos(x); }},
    {"atan", [](double x) { return toDeg(std::atan(x)); }, true, false,
     [](double x) { return std::atan(x); }},
    {"ln", [](double x) { return std::log(x); }, false, true},
    {"log", [](double x) { return std::log10(x); }, false, true},
    {"log2", [](double x) { return std::log2(x); }, false, true},
    {"exp", [](double x) { return std::exp(x); }, false, false},
};

const CalcFunction* findFunction(std::string_view name) {
  for (const auto& f : kFunctions)
    if (name == f.name) return &f;
  return nullptr;
}

// Recursive descent over the space-free text. Errors are recorded and parsing goes on with 0 in
// place of the failed operand; only evalExpr's final decision counts.
class Parser {
 public:
  // `named`: also functions, constants and "!" (queries the plain grammar refuses).
  // `degrees`: angles are in degrees unless marked (the setting); else radians unless marked.
  explicit Parser(std::string text, bool named = false, bool degrees = false)
      : s_(std::move(text)), named_(named), degreesDefault_(degrees) {}

  bool usedDegrees() const { return degrees_; }
  bool usedNamed() const { return calls_; }

  CalcValue run() {
    double v = parseExpr();
    // The order decides which message wins. Giving up on depth leaves depth_ above zero, so
    // tooDeep_ must come before the balance test; for "2+a" the leftover "a" is reported rather
    // than the missing number.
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
      // The exponent is read by parseUnary, so it may carry a sign: 2^-1 is 0.5.
      v = std::pow(v, parseUnary());
    }
    return v;
  }

  // One sign at most, binding tighter than "^": -2^2 is (-2)^2.
  double parseUnary() {
    if (at('-')) {
      ++pos_;
      // "!" binds tighter than the sign, so -3! is -6. A second sign reaches parseNumber and is an
      // error.
      return -parsePrimary();
    }
    if (at('+')) ++pos_;
    return parsePrimary();
  }

  double parsePrimary() {
    double v = parseOperand();
    while (named_ && at('!')) {
      ++pos_;
      calls_ = true;
      v = factorial(v);
    }
    // "30°" / "30deg": this operand is an angle in degrees.
    if (named_ && (s_.compare(pos_, 2, kDegree) == 0 ||
                   (s_.compare(pos_, 3, "deg") == 0 &&
                    (pos_ + 3 == s_.size() || !isAsciiLetter(s_[pos_ + 3]))))) {
      pos_ += s_.compare(pos_, 2, kDegree) == 0 ? 2 : 3;
      markedDegrees_ = true;
    }
    return v;
  }

  double parseOperand() {
    if (named_ && pos_ < s_.size() && (isAsciiLetter(s_[pos_]) || s_.compare(pos_, 2, kPi) == 0))
      return parseNamed();
    if (!at('(')) return parseNumber();
    if (nesting_ >= kMaxCalcNesting) {
      // Stop reading altogether: the answer is decided by tooDeep_.
      tooDeep_ = true;
      pos_ = s_.size();
      return 0;
    }
    ++pos_;
    // depth_ falls only when a ")" is found, while nesting_ falls either way. "(2+3" therefore
    // ends with depth_ at 1, and run reports it.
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
    // Positions count in the text without spaces, so the "a" of "2 + a" is at position 2.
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

  // A constant, or a function applied to a parenthesised expression or to the operand after it
  // ("sqrt(2)", "sin 30").
  double parseNamed() {
    size_t start = pos_;
    if (s_.compare(pos_, 2, kPi) == 0) {
      pos_ += 2;
      return kPiValue;
    }
    while (pos_ < s_.size() && isAsciiLetter(s_[pos_])) ++pos_;
    std::string name = toLowerAscii(std::string_view(s_).substr(start, pos_ - start));
    if (name == "log" && at('2')) {  // log2: only right before its argument, "log28" is log(28)
      if (pos_ + 1 < s_.size() && s_[pos_ + 1] == '(') {
        ++pos_;
        name = "log2";
      }
    }
    if (name == "pi") return kPiValue;
    if (name == "e") return std::exp(1.0);
    const CalcFunction* f = findFunction(name);
    if (!f) {
      error_ = "unknown name \"" + name + "\"";
      pos_ = start;
      return 0;
    }
    calls_ = true;
    bool marked = markedDegrees_;
    markedDegrees_ = false;
    double arg = parseUnary();
    bool inDegrees = f->degrees && (degreesDefault_ || markedDegrees_);
    markedDegrees_ = marked;
    degrees_ = degrees_ || inDegrees;
    double r = inDegrees || !f->radians ? f->fn(arg) : f->radians(arg);
    if (std::isnan(r) && !std::isnan(arg) && f->domainError) error_ = name + ": outside its domain";
    return r;
  }

  double factorial(double v) {
    if (v < 0 || v != std::trunc(v)) {
      error_ = "factorial of a whole number only";
      return 0;
    }
    if (v > 170) {  // 171! is past the largest double
      error_ = "factorial too large";
      return 0;
    }
    double r = 1;
    for (int i = 2; i <= int(v); ++i) r *= i;
    return r;
  }

  std::string s_;
  bool named_ = false;
  bool degreesDefault_ = false;
  bool markedDegrees_ = false;  // the operand just read carried "°" or "deg"
  bool degrees_ = false;
  bool calls_ = false;
  size_t pos_ = 0;
  int depth_ = 0;  // unmatched "(" consumed so far
  int nesting_ = 0;  // parentheses being parsed right now (recursion depth)
  bool tooDeep_ = false;
  std::string error_;
};

bool isCalcChar(char c) {
  switch (c) {
    case ' ':
    case '\t':
    case '\n':
    case '\f':
    case '\r':
    case '+':
    case '-':
    case '*':
    case '/':
    case '.':
    case '(':
    case ')':
    case '%':
    case '^': return true;
    default: return c >= '0' && c <= '9';
  }
}

// Overlong digit strings read as infinity here, as the phrases promise.
double phraseNumber(std::string_view s) {
  return parseDecimal(s).value_or(std::numeric_limits<double>::infinity());
}

// Callers must have checked that v is whole and below 2^63 in size. Going through an integer also
// prints -0 as "0".
std::string wholeNumber(double v) { return std::to_string(static_cast<long long>(v)); }

}  // namespace

std::optional<double> parseDecimal(std::string_view digits) {
  if (digits.empty()) return std::nullopt;
  // from_chars would also take "-1", "inf" and "nan"; admitting only digits and dots rules them
  // out.
  for (char c : digits)
    if (!isDigitOrDot(c)) return std::nullopt;
  double v = 0;
  auto [ptr, ec] =
      std::from_chars(digits.data(), digits.data() + digits.size(), v, std::chars_format::fixed);
  if (ptr != digits.data() + digits.size()) return std::nullopt;  // "1.2.3", "."
  if (ec == std::errc::result_out_of_range) {
    // Too large or too small: an integer part other than zeros means too large.
    std::string_view ip = digits.substr(0, digits.find('.'));
    // A 1 followed by 400 zeros has a non-zero integer part and is refused, while "0." followed by
    // 400 zeros and a 1 is too small for a double and becomes 0.
    if (ip.find_first_not_of('0') != std::string_view::npos) return std::nullopt;
    return 0.0;
  }
  if (ec != std::errc()) return std::nullopt;
  return v;
}

std::string formatFixed(double v, int decimals) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  // The largest double has 309 digits before the point, so with a sign, the point and the up to 6
  // decimals used here the text fits.
  char buf[400];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed, decimals);
  if (r.ec != std::errc()) return "NaN";
  return std::string(buf, r.ptr);
}

// 6/2 gives "3" and 7/2 gives "3.500000". Infinity equals its own trunc but fails the size test,
// so it reaches formatFixed and becomes "+Inf".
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
  // Dropping spaces joins the digits they separated: "1 000+1" is 1001.
  for (char c : expr)
    if (c != ' ') s += c;
  return Parser(std::move(s)).run();
}

std::optional<CalcAnswer> tryCalcAnswer(std::string_view query, bool degrees) {
  std::string_view t = trim(query);
  if (t.size() < 2) return std::nullopt;
  bool plain = true;
  for (char c : t) {
    if (isCalcChar(c)) continue;
    plain = false;
    // Named forms: letters, "!" and the two bytes of "π" and of "°"; anything else is not an
    // expression.
    if (!isAsciiLetter(c) && c != '!' && c != '\xCF' && c != '\x80' && c != '\xC2' && c != '\xB0')
      return std::nullopt;
  }
  bool hasOperator = t.find_first_of("+-*/^%") != std::string_view::npos;
  if (plain) {
    if (!hasOperator) return std::nullopt;
    CalcValue r = evalExpr(t);
    if (!r.error.empty()) return std::nullopt;
    return CalcAnswer{formatCalcValue(r.value), false};
  }
  std::string s;
  s.reserve(t.size());
  for (char c : t)
    if (c != ' ') s += c;
  Parser p(std::move(s), /*named=*/true, degrees);
  CalcValue r = p.run();
  // A lone constant ("pi") is a word the user may be searching for, not a sum.
  if (!r.error.empty() || (!hasOperator && !p.usedNamed())) return std::nullopt;
  return CalcAnswer{formatCalcValue(r.value), p.usedDegrees()};
}

std::optional<std::string> tryCalc(std::string_view query) {
  auto a = tryCalcAnswer(query);
  if (!a) return std::nullopt;
  return std::move(a->result);
}

using i18n::Text;

std::optional<QuickMath> tryQuickMath(std::string_view query) {
  static const RE2 percentOf(R"(^(\d+(?:\.\d+)?)\s*%\s*of\s+(\d+(?:\.\d+)?)$)");
  static const RE2 tip(R"(^tip\s+(\d+(?:\.\d+)?)(?:\s+(\d+)%?)?$)");
  static const RE2 split(R"(^split\s+(\d+(?:\.\d+)?)\s+(\d+)(?:\s+ways?)?$)");
  static const RE2 off(R"(^(\d+(?:\.\d+)?)\s*%?\s*off\s+(\d+(?:\.\d+)?)$)");

  std::string q = toLowerAscii(trim(query));
  std::string a, b;
  if (RE2::FullMatch(q, percentOf, &a, &b)) {
    double av = phraseNumber(a), bv = phraseNumber(b);
    return QuickMath{formatCalcResult(bv * (av / 100)),
                     i18n::tx(Text::qmPercentOf, {{"p", formatFixed(av, 0)}, {"n", b}})};
  }
  if (RE2::FullMatch(q, tip, &a, &b)) {
    double amount = phraseNumber(a);
    if (!b.empty()) {
      double p = phraseNumber(b);
      double t = p * amount / 100;
      return QuickMath{i18n::tx(Text::qmTipTotal, {{"tip", formatCalcResult(t)},
                                                   {"total", formatCalcResult(amount + t)}}),
                       i18n::tx(Text::qmTipPercent, {{"p", formatFixed(p, 0)}, {"n", a}})};
    }
    return QuickMath{"15%\u2192" + formatCalcResult(amount * 0.15) + "  18%\u2192" +
                         formatCalcResult(0.18 * amount) + "  20%\u2192" +
                         formatCalcResult(0.2 * amount),
                     i18n::tx(Text::qmTipOn, {{"n", a}})};
  }
  if (RE2::FullMatch(q, split, &a, &b)) {
    double n = phraseNumber(b);
    if (n > 0)
      return QuickMath{i18n::tx(Text::qmEach, {{"n", formatCalcResult(phraseNumber(a) / n)}}),
                       i18n::tx(Text::qmSplit, {{"n", a}, {"k", b}})};
  }
  if (RE2::FullMatch(q, off, &a, &b)) {
    double pct = phraseNumber(a), price = phraseNumber(b);
    double d = price * pct / 100;
    return QuickMath{i18n::tx(Text::qmSave,
                              {{"price", formatCalcResult(price - d)}, {"d", formatCalcResult(d)}}),
                     i18n::tx(Text::qmOff, {{"p", formatFixed(pct, 0)}, {"n", b}})};
  }
  return std::nullopt;
}

Item quickMathItem(const QuickMath& q) {
  return Item{q.result, q.description, q.result, "calc", "calc", i18n::tx(Text::labelQuickMath),
              ""};
}

Item calcItem(const std::string& result, std::string_view query) {
  return Item{result, std::string(query), result, "calc", "calc", i18n::tx(Text::labelCalculator),
              ""};
}

}  // namespace tulvo
