#include "tools/converter.hpp"

#include <re2/re2.h>

#include <charconv>
#include <cmath>
#include <map>

#include "core/i18n.hpp"
#include "core/strutil.hpp"
#include "core/textcase.hpp"
#include "tools/calc.hpp"
#include "tools/textutils.hpp"

namespace tulvo {

namespace {

struct FactorRow {
  const char* unit;
  double factor;
  const char* category;
};

// Each factor is the unit's size in its category's base unit (metre, gram, millilitre, metre
// per second, byte, second, square metre).
constexpr FactorRow kFactors[] = {
    {"mm", 0.001, "length"},
    {"cm", 0.01, "length"},
    {"m", 1, "length"},
    {"km", 1000, "length"},
    {"in", 0.0254, "length"},
    {"ft", 0.3048, "length"},
    {"yd", 0.9144, "length"},
    {"mi", 1609.344, "length"},
    {"mg", 0.001, "weight"},
    {"g", 1, "weight"},
    {"kg", 1000, "weight"},
    {"oz", 28.3495, "weight"},
    {"lb", 453.592, "weight"},
    {"t", 1000000, "weight"},
    {"ml", 1, "volume"},
    {"l", 1000, "volume"},
    {"gal", 3785.41, "volume"},
    {"qt", 946.353, "volume"},
    {"pt", 473.176, "volume"},
    {"cup", 236.588, "volume"},
    {"floz", 29.5735, "volume"},
    {"tbsp", 14.7868, "volume"},
    {"tsp", 4.92892, "volume"},
    {"ms", 1, "speed"},
    {"kph", 0.277778, "speed"},
    {"mph", 0.44704, "speed"},
    {"knot", 0.514444, "speed"},
    {"bit", 0.125, "data"},
    {"b", 1, "data"},
    {"kb", 1000, "data"},
    {"mb", 1000000, "data"},
    {"gb", 1e9, "data"},
    {"tb", 1e12, "data"},
    {"pb", 1e15, "data"},
    {"kib", 1024, "data"},
    {"mib", 1048576, "data"},
    {"gib", 1073741824, "data"},
    {"tib", 1099511627776, "data"},
    {"kbit", 125, "data"},
    {"mbit", 125000, "data"},
    {"gbit", 125000000, "data"},
    {"s", 1, "time"},
    {"min", 60, "time"},
    {"h", 3600, "time"},
    {"d", 86400, "time"},
    {"wk", 604800, "time"},
    {"sqm", 1, "area"},
    {"sqft", 0.092903, "area"},
    {"sqkm", 1000000, "area"},
    {"sqmi", 2590000, "area"},
    {"ha", 10000, "area"},
    {"acre", 4046.86, "area"},
};
static_assert(std::size(kFactors) == 52);

struct AliasRow {
  const char* canonical;
  std::initializer_list<const char*> aliases;
};

const std::map<std::string, std::string, std::less<>>& aliasTable() {
  static const std::map<std::string, std::string, std::less<>> table = [] {
    const AliasRow rows[] = {
        {"mm", {"millimeter", "millimeters", "millimetre"}},
        {"cm", {"centimeter", "centimeters", "centimetre"}},
        {"m", {"meter", "meters", "metre", "metres"}},
        {"km", {"kilometer", "kilometers", "kilometre"}},
        {"in", {"inch", "inches"}},
        {"ft", {"foot", "feet"}},
        {"yd", {"yard", "yards"}},
        {"mi", {"mile", "miles"}},
        {"mg", {"milligram", "milligrams"}},
        {"g", {"gram", "grams"}},
        {"kg", {"kilogram", "kilograms"}},
        {"oz", {"ounce", "ounces"}},
        {"lb", {"lbs", "pound", "pounds"}},
        {"t", {"ton", "tons", "tonne", "tonnes"}},
        {"c", {"\u00b0c", "celsius", "\u2103"}},
        {"f", {"\u00b0f", "fahrenheit", "\u2109"}},
        {"k", {"kelvin"}},
        {"ml", {"milliliter", "milliliters", "millilitre"}},
        {"l", {"liter", "liters", "litre", "litres"}},
        {"gal", {"gallon", "gallons"}},
        {"qt", {"quart", "quarts"}},
        {"pt", {"pint", "pints"}},
        {"cup", {"cups"}},
        {"tbsp", {"tablespoon", "tablespoons"}},
        {"tsp", {"teaspoon", "teaspoons"}},
        {"kph", {"kmh"}},
        {"knot", {"knots", "kn"}},
        {"b", {"byte", "bytes"}},
        {"kb", {"kilobyte", "kilobytes"}},
        {"mb", {"megabyte", "megabytes"}},
        {"gb", {"gigabyte", "gigabytes"}},
        {"tb", {"terabyte", "terabytes"}},
        {"pb", {"petabyte", "petabytes"}},
        {"bit", {"bits"}},
        {"s", {"sec", "second", "seconds"}},
        {"min", {"minute", "minutes"}},
        {"h", {"hr", "hour", "hours"}},
        {"d", {"day", "days"}},
        {"wk", {"week", "weeks"}},
        {"ha", {"hectare", "hectares"}},
        {"acre", {"acres"}},
    };
    std::map<std::string, std::string, std::less<>> m;
    for (const auto& f : kFactors) m[f.unit] = f.unit;
    for (const char* scale : {"c", "f", "k"}) m[scale] = scale;
    for (const auto& r : rows)
      for (const char* a : r.aliases) m[a] = r.canonical;
    return m;
  }();
  return table;
}

bool isTemperature(std::string_view u) { return u == "c" || u == "f" || u == "k"; }

double toCelsius(std::string_view from, double x) {
  if (from == "f") return (x - 32) * 5 / 9;
  if (from == "k") return x - 273.15;
  return x;
}

double fromCelsius(std::string_view to, double x) {
  if (to == "f") return x * 9 / 5 + 32;
  if (to == "k") return x + 273.15;
  return x;
}

}  // namespace

std::string normalizeUnit(std::string_view word) {
  std::string lower = lowerEachReplacingInvalid(trim(word));
  const auto& table = aliasTable();
  auto it = table.find(lower);
  return it == table.end() ? lower : it->second;
}

std::optional<UnitFactor> getUnitFactor(std::string_view unit) {
  for (const auto& f : kFactors)
    if (unit == f.unit) return UnitFactor{f.category, f.factor};
  return std::nullopt;
}

std::optional<double> convert(std::string_view from, std::string_view to, double value) {
  if (isTemperature(from) && isTemperature(to)) return fromCelsius(to, toCelsius(from, value));
  auto a = getUnitFactor(from), b = getUnitFactor(to);
  if (!a || !b || a->category != b->category) return std::nullopt;
  return a->factor * value / b->factor;
}

std::string formatResult(double v) {
  if (v == std::trunc(v) && std::fabs(v) < 1e15) return std::to_string(static_cast<long long>(v));
  std::string s = formatFixed(v, 6);
  if (s.find('.') == std::string::npos) return s;  // non-finite
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

std::string formatShortNumber(double v) {
  if (!std::isfinite(v)) return formatFixed(v, 0);
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  std::string sci(buf, r.ptr);
  int exp = std::atoi(sci.c_str() + sci.find('e') + 1);
  if (exp < -4 || exp >= 21) return sci;
  r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  return std::string(buf, r.ptr);
}

std::optional<UnitConversion> tryConvert(std::string_view query) {
  static const RE2 pattern(
      "(?i)^([\\d.]+)\\s*([a-zA-Z\u00b0\u2103\u2109]+)\\s+(?:to|into|in|as|=)\\s+"
      "([a-zA-Z\u00b0\u2103\u2109]+)$");
  std::string amount, fromWord, toWord;
  if (!RE2::FullMatch(trim(query), pattern, &amount, &fromWord, &toWord)) return std::nullopt;
  auto x = parseDecimal(amount);
  if (!x) return std::nullopt;
  UnitConversion c;
  c.from = normalizeUnit(fromWord);
  c.to = normalizeUnit(toWord);
  auto v = convert(c.from, c.to, *x);
  if (!v) return std::nullopt;
  c.input = *x;
  c.value = *v;
  c.result = formatResult(*v);
  return c;
}

Item unitItem(const UnitConversion& c) {
  return Item{c.result + " " + c.to,
              formatShortNumber(c.input) + " " + c.from,
              c.result,
              "convert",
              "calc",
              i18n::tx(i18n::Text::labelUnitConverter),
              ""};
}

}  // namespace tulvo
