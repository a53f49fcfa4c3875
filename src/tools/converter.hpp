#pragma once
// Unit conversion over a fixed factor table (seven categories) plus the three temperature
// scales. Pure; safe on any thread.
#include <optional>
#include <string>
#include <string_view>

#include "core/item.hpp"

namespace tulvo {

struct UnitConversion {
  std::string from;    // canonical unit
  std::string to;      // canonical unit
  std::string result;  // formatResult(value)
  double input = 0;
  double value = 0;
};

/// "<amount> <unit> to|in|as|= <unit>" (any case), or nothing.
std::optional<UnitConversion> tryConvert(std::string_view query);

/// The unit item: "<result> <to>", desc "<input> <from>", extra "Unit Converter".
Item unitItem(const UnitConversion& c);

/// Canonical unit of a word (trimmed, lower-cased, through the alias table), or the
/// lower-cased word itself when unknown.
std::string normalizeUnit(std::string_view word);

struct UnitFactor {
  std::string category;
  double factor = 0;  // size of one unit in the category's base unit
};
/// The factor row of a canonical unit; temperature scales have none.
std::optional<UnitFactor> getUnitFactor(std::string_view unit);

/// Converts between canonical units; nothing across categories or for unknown units.
std::optional<double> convert(std::string_view from, std::string_view to, double value);

/// Integers below 1e15 plainly; otherwise six decimals with trailing zeros (and a trailing
/// point) removed.
std::string formatResult(double v);

/// The shortest general form of a number: "100", "2.5", exponent form from 1e21 and below 1e-4.
std::string formatShortNumber(double v);

}  // namespace tulvo
