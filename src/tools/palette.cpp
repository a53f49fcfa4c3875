#include "tools/palette.hpp"

#include <algorithm>
#include <cmath>

#include "core/i18n.hpp"
#include "core/strutil.hpp"

namespace tulvo {

namespace {

int pairOrZero(char hi, char lo) {
  int a = hexDigitValue(hi), b = hexDigitValue(lo);
  return a < 0 || b < 0 ? 0 : a * 16 + b;
}

double hueChannel(double p, double q, double t) {
  if (t < 0) t += 1;
  if (t > 1) t -= 1;
  if (t < 1.0 / 6) return p + (q - p) * 6 * t;
  if (t < 1.0 / 2) return q;
  if (t < 2.0 / 3) return p + (q - p) * (2.0 / 3 - t) * 6;
  return p;
}

Item row(std::string hex, std::string label) {
  return Item{hex, std::move(label), hex, "\U0001F3A8", "color", "", ""};
}

}  // namespace

PaletteHsl paletteRgbToHSL(int r8, int g8, int b8) {
  double r = r8 / 255.0, g = g8 / 255.0, b = b8 / 255.0;
  double mx = std::max({r, g, b}), mn = std::min({r, g, b});
  PaletteHsl out;
  out.l = (mx + mn) / 2;
  if (mx == mn) return out;
  double d = mx - mn;
  out.s = out.l > 0.5 ? d / (2 - mx - mn) : d / (mx + mn);
  if (mx == r) {
    out.h = (g - b) / d + (g < b ? 6 : 0);
  } else if (mx == g) {
    out.h = (b - r) / d + 2;
  } else {
    out.h = (r - g) / d + 4;
  }
  out.h *= 60;
  return out;
}

void paletteHslToRGB(double h, double s, double l, int& r, int& g, int& b) {
  double rr = l, gg = l, bb = l;
  if (s != 0) {
    double q = l < 0.5 ? l * (1 + s) : l + s - l * s;
    double p = 2 * l - q;
    double hh = h / 360;
    rr = hueChannel(p, q, hh + 1.0 / 3);
    gg = hueChannel(p, q, hh);
    bb = hueChannel(p, q, hh - 1.0 / 3);
  }
  // Truncation is intended: 254.99… stays FE.
  r = static_cast<int>(rr * 255);
  g = static_cast<int>(gg * 255);
  b = static_cast<int>(bb * 255);
}

std::string paletteHslToHex(double h, double s, double l) {
  int r, g, b;
  paletteHslToRGB(h, s, l, r, g, b);
  return strformat("#%02X%02X%02X", r & 0xFF, g & 0xFF, b & 0xFF);
}

std::optional<std::vector<Item>> generateColorPalette(std::string_view hex) {
  using i18n::Text;
  using i18n::tx;
  if (startsWith(hex, "#")) hex.remove_prefix(1);
  if (hex.size() != 6) return std::nullopt;
  PaletteHsl c = paletteRgbToHSL(pairOrZero(hex[0], hex[1]), pairOrZero(hex[2], hex[3]),
                                 pairOrZero(hex[4], hex[5]));
  auto turn = [&](double deg) { return paletteHslToHex(std::fmod(c.h + deg, 360), c.s, c.l); };
  auto light = [&](double dl) { return paletteHslToHex(c.h, c.s, std::clamp(c.l + dl, 0.0, 1.0)); };
  return std::vector<Item>{
      row("#" + toUpperAscii(hex), tx(Text::palOriginal)),
      row(turn(180), tx(Text::palComplementary)),
      row(turn(30), tx(Text::palAnalogous, {{"deg", "+30\u00b0"}})),
      row(turn(330), tx(Text::palAnalogous, {{"deg", "-30\u00b0"}})),
      row(turn(120), tx(Text::palTriadic, {{"deg", "+120\u00b0"}})),
      row(turn(240), tx(Text::palTriadic, {{"deg", "+240\u00b0"}})),
      row(light(-0.15), tx(Text::palShade, {{"pct", "-15%"}})),
      row(light(-0.30), tx(Text::palShade, {{"pct", "-30%"}})),
      row(light(0.15), tx(Text::palTint, {{"pct", "+15%"}})),
      row(light(0.30), tx(Text::palTint, {{"pct", "+30%"}})),
  };
}

}  // namespace tulvo
