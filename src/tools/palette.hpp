#pragma once
// Ten related colours derived from a hex code (complementary, analogous, triadic, shades,
// tints). Pure; safe on any thread.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/item.hpp"

namespace tulvo {

/// Ten items (name and path the hex code, desc the row's label, icon "🎨", category "color"),
/// or nothing when the text without a leading "#" is not 6 bytes long. A pair that is not hex
/// counts as 0.
std::optional<std::vector<Item>> generateColorPalette(std::string_view hex);

/// Unrounded HSL: hue in degrees [0, 360), saturation and lightness in [0, 1].
struct PaletteHsl {
  double h = 0, s = 0, l = 0;
};
PaletteHsl paletteRgbToHSL(int r, int g, int b);
/// Channels truncated (not rounded) to whole numbers.
void paletteHslToRGB(double h, double s, double l, int& r, int& g, int& b);
/// "#RRGGBB" of paletteHslToRGB.
std::string paletteHslToHex(double h, double s, double l);

}  // namespace tulvo
