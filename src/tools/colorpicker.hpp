#pragma once
// Colour parsing: names, hex codes, rgb() and three numbers, described in hex, rgb and hsl
// with the nearest colour name. Pure; safe on any thread.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/item.hpp"
#include "core/json.hpp"

namespace tulvo {

struct ColorInfo {
  std::string hex;   // "#RRGGBB", upper-case
  std::string rgb;   // "rgb(r, g, b)"
  std::string hsl;   // "hsl(h, s%, l%)", whole numbers
  std::string name;  // nearest name, "~" in front when not exact; empty when none is near
  int r = 0, g = 0, b = 0;
  bool operator==(const ColorInfo&) const = default;
};
/// Keys hex, rgb, hsl, name (left out when empty), r, g, b.
constexpr auto recordDef(const ColorInfo*) {
  return record<ColorInfo>(
      "ColorInfo", field("hex", &ColorInfo::hex), field("rgb", &ColorInfo::rgb),
      field("hsl", &ColorInfo::hsl), field("name", &ColorInfo::name, Presence::omitEmpty),
      field("r", &ColorInfo::r), field("g", &ColorInfo::g), field("b", &ColorInfo::b));
}
void to_json(json& j, const ColorInfo& c);

/// A colour written as a name, "#abc"/"aabbcc", "color …"/"colour …", "rgb(r, g, b)" or
/// "r, g, b"; nothing otherwise.
std::optional<ColorInfo> parseColor(std::string_view text);

/// The dispatcher's three colour items (hex with details, "Copy RGB", "Copy HSL").
std::vector<Item> colorItems(const ColorInfo& c);

ColorInfo colorFromRGB(int r, int g, int b);

struct Hsl {
  int h = 0, s = 0, l = 0;  // degrees, percent, percent
  bool operator==(const Hsl&) const = default;
};
/// Whole-number HSL, halves rounded away from zero (a hue of 359.5 prints as 360).
Hsl rgbToHSL(int r, int g, int b);

/// The named colour nearest by squared RGB distance: exact name, "~name" below 2000, or "".
std::string findClosestColor(int r, int g, int b);

}  // namespace tulvo
