#include "tools/colorpicker.hpp"

#include <re2/re2.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/i18n.hpp"
#include "core/strutil.hpp"

namespace tulvo {

namespace {

struct NamedColor {
  const char* name;
  int r, g, b;
};

// "green" is the full-intensity #00FF00 here, the same as "lime".
constexpr NamedColor kNamedColors[] = {
    {"red", 0xFF, 0x00, 0x00},     {"green", 0x00, 0xFF, 0x00},   {"blue", 0x00, 0x00, 0xFF},
    {"white", 0xFF, 0xFF, 0xFF},   {"black", 0x00, 0x00, 0x00},   {"yellow", 0xFF, 0xFF, 0x00},
    {"cyan", 0x00, 0xFF, 0xFF},    {"magenta", 0xFF, 0x00, 0xFF}, {"orange", 0xFF, 0xA5, 0x00},
    {"purple", 0x80, 0x00, 0x80},  {"pink", 0xFF, 0xC0, 0xCB},    {"brown", 0xA5, 0x2A, 0x2A},
    {"gray", 0x80, 0x80, 0x80},    {"navy", 0x00, 0x00, 0x80},    {"teal", 0x00, 0x80, 0x80},
    {"olive", 0x80, 0x80, 0x00},   {"maroon", 0x80, 0x00, 0x00},  {"aqua", 0x00, 0xFF, 0xFF},
    {"lime", 0x00, 0xFF, 0x00},    {"silver", 0xC0, 0xC0, 0xC0},  {"gold", 0xFF, 0xD7, 0x00},
    {"coral", 0xFF, 0x7F, 0x50},   {"salmon", 0xFA, 0x80, 0x72},  {"violet", 0xEE, 0x82, 0xEE},
    {"indigo", 0x4B, 0x00, 0x82},  {"grey", 0x80, 0x80, 0x80},    {"turquoise", 0x40, 0xE0, 0xD0},
    {"crimson", 0xDC, 0x14, 0x3C}, {"khaki", 0xF0, 0xE6, 0x8C},   {"lavender", 0xE6, 0xE6, 0xFA},
    {"beige", 0xF5, 0xF5, 0xDC},   {"ivory", 0xFF, 0xFF, 0xF0},   {"mint", 0x98, 0xFF, 0x98},
    {"peach", 0xFF, 0xDA, 0xB9},   {"plum", 0xDD, 0xA0, 0xDD},    {"tan", 0xD2, 0xB4, 0x8C},
};
static_assert(std::size(kNamedColors) == 36);

int hexPair(std::string_view two) { return std::stoi(std::string(two), nullptr, 16); }

std::optional<ColorInfo> fromThree(const std::string& a, const std::string& b,
                                   const std::string& c) {
  int r = std::stoi(a), g = std::stoi(b), bl = std::stoi(c);  // at most three digits each
  if (r > 255 || g > 255 || bl > 255) return std::nullopt;
  return colorFromRGB(r, g, bl);
}

}  // namespace

void to_json(json& j, const ColorInfo& c) { j = recordToJson(c); }

Hsl rgbToHSL(int r8, int g8, int b8) {
  double r = r8 / 255.0, g = g8 / 255.0, b = b8 / 255.0;
  double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  double l = (mx + mn) / 2, h = 0, s = 0;
  if (mx != mn) {
    double d = mx - mn;
    s = l > 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
    if (mx == r) {
      h = (g - b) / d + (g < b ? 6 : 0);
    } else if (mx == g) {
      h = (b - r) / d + 2;
    } else {
      h = (r - g) / d + 4;
    }
    h *= 60;
  }
  return Hsl{static_cast<int>(std::round(h)), static_cast<int>(std::round(s * 100)),
             static_cast<int>(std::round(l * 100))};
}

std::string findClosestColor(int r, int g, int b) {
  int best = std::numeric_limits<int>::max();
  const char* name = "";
  for (const auto& c : kNamedColors) {
    int d = (r - c.r) * (r - c.r) + (g - c.g) * (g - c.g) + (b - c.b) * (b - c.b);
    if (d < best) {
      best = d;
      name = c.name;
    }
  }
  if (best == 0) return name;
  if (best < 2000) return std::string("~") + name;
  return "";
}

ColorInfo colorFromRGB(int r, int g, int b) {
  Hsl hsl = rgbToHSL(r, g, b);
  ColorInfo c;
  c.hex = strformat("#%02X%02X%02X", r, g, b);
  c.rgb = strformat("rgb(%d, %d, %d)", r, g, b);
  c.hsl = strformat("hsl(%d, %d%%, %d%%)", hsl.h, hsl.s, hsl.l);
  c.name = findClosestColor(r, g, b);
  c.r = r;
  c.g = g;
  c.b = b;
  return c;
}

std::optional<ColorInfo> parseColor(std::string_view text) {
  static const RE2 hexForm("^#?([0-9a-fA-F]{6}|[0-9a-fA-F]{3})$");
  static const RE2 rgbForm(R"(^rgb\(\s*(\d{1,3})\s*,\s*(\d{1,3})\s*,\s*(\d{1,3})\s*\)$)");
  static const RE2 threeForm(R"(^(\d{1,3})\s*,\s*(\d{1,3})\s*,\s*(\d{1,3})$)");

  // "color …" and "colour …" start over on the rest; a loop rather than recursion so a long
  // chain of prefixes costs no stack.
  std::string_view t = trim(text);
  while (true) {
    for (const auto& c : kNamedColors)
      if (iequals(t, c.name)) return colorFromRGB(c.r, c.g, c.b);

    std::string hex;
    if (t.size() <= 7 && RE2::FullMatch(t, hexForm, &hex)) {
      if (hex.size() == 3) hex = {hex[0], hex[0], hex[1], hex[1], hex[2], hex[2]};
      return colorFromRGB(hexPair(hex.substr(0, 2)), hexPair(hex.substr(2, 2)),
                          hexPair(hex.substr(4, 2)));
    }
    if (istartsWith(t, "color ")) {
      t = trim(t.substr(6));
      continue;
    }
    if (istartsWith(t, "colour ")) {
      t = trim(t.substr(7));
      continue;
    }
    break;
  }
  std::string a, b, c;
  if (RE2::FullMatch(t, rgbForm, &a, &b, &c)) return fromThree(a, b, c);
  if (RE2::FullMatch(t, threeForm, &a, &b, &c)) return fromThree(a, b, c);
  return std::nullopt;
}

std::vector<Item> colorItems(const ColorInfo& c) {
  std::string desc = c.name.empty() ? "" : c.name + "  \u2022  ";
  desc += c.rgb + "  \u2022  " + c.hsl;
  return {
      Item{c.hex, desc, c.hex, "color", "color", "", ""},
      Item{c.rgb, i18n::tx(i18n::Text::copyRgb), c.rgb, "color", "color", "", ""},
      Item{c.hsl, i18n::tx(i18n::Text::copyHsl), c.hsl, "color", "color", "", ""},
  };
}

}  // namespace tulvo
