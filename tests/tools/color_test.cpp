/*
 * Checks how colour text becomes a colour record, how that record is turned into JSON and result
 * rows, and how a palette is derived from a hex value. Parsing feeds most of the tests: its hex,
 * rgb, hsl and name fields are what the rows show. The HSL and nearest-name helpers are also
 * called directly, and the palette takes its own hex input without going through the parser.
 * Expected palette entries depend on their order, since later checks pick them by index.
 */
#include "tools/colorpicker.hpp"
#include "tools/palette.hpp"

#include <gtest/gtest.h>

namespace tulvo {
namespace {

// Three hex digits are doubled one by one, so fa0 becomes FFAA00. The # is optional, which makes
// words like bad and decade valid colours. Names and the color prefix match in either case, but
// rgb( must be in lower case. A channel above 255 refuses the input instead of being clamped.
TEST(Color, ParsesEveryForm) {
  struct Case {
    const char* text;
    const char* hex;  // nullptr: not a colour
  };
  const Case cases[] = {
      {"red", "#FF0000"},
      {"  Teal ", "#008080"},
      {"#fa0", "#FFAA00"},
      {"fa0", "#FFAA00"},
      {"FFAA00", "#FFAA00"},
      {"color teal", "#008080"},
      {"Colour  #008080", "#008080"},
      {"color colour red", "#FF0000"},
      {"color 1,2,3", "#010203"},
      {"rgb(255, 255, 255)", "#FFFFFF"},
      {"rgb( 1 ,2,  3 )", "#010203"},
      {"255,0,0", "#FF0000"},
      {"255 , 0 ,0", "#FF0000"},
      {"bad", "#BBAADD"},
      {"add", "#AADDDD"},
      {"decade", "#DECADE"},
      {"123456", "#123456"},
      {"colour", nullptr},
      {"RGB(1,2,3)", nullptr},
      {"256,0,0", nullptr},
      {"rgb(1,2,300)", nullptr},
      {"#12345", nullptr},
      {"#1234567", nullptr},
      {"##fff", nullptr},
      {"1,2,3,4", nullptr},
      {"reddish", nullptr},
  };
  for (const auto& c : cases) {
    auto got = parseColor(c.text);
    if (c.hex == nullptr) {
      EXPECT_FALSE(got.has_value()) << c.text;
    } else {
      ASSERT_TRUE(got.has_value()) << c.text;
      EXPECT_EQ(got->hex, c.hex) << c.text;
    }
  }
  // A long chain of prefixes is read without recursion.
  std::string chain;
  for (int i = 0; i < 100000; ++i) chain += "color ";
  // The chain is 600,000 characters long. An empty record stands in for a refusal, so that failure
  // shows as a text mismatch.
  EXPECT_EQ(parseColor(chain + "red").value_or(ColorInfo{}).hex, "#FF0000");
}

TEST(Color, Record) {
  auto red = parseColor("red");
  ASSERT_TRUE(red.has_value());
  EXPECT_EQ(*red, (ColorInfo{"#FF0000", "rgb(255, 0, 0)", "hsl(0, 100%, 50%)", "red", 255, 0, 0}));
  const std::string wantJson =
      R"j({"hex":"#FF0000","rgb":"rgb(255, 0, 0)","hsl":"hsl(0, 100%, 50%)","name":"red",)j"
      R"j("r":255,"g":0,"b":0})j";
  // The dumped text is compared, which makes the order of the keys part of the expectation.
  EXPECT_EQ(json(*red).dump(), wantJson);

  // The tilde marks a near match: salmon is 250, 128, 114, so this colour is off by 2 in green and
  // 4 in blue.
  EXPECT_EQ(parseColor("rgb(250, 130, 110)")->name, "~salmon");
  EXPECT_EQ(parseColor("rgb(128, 128, 128)")->hsl, "hsl(0, 0%, 50%)");
  auto far = parseColor("#3A6B22");  // far from every named colour
  ASSERT_TRUE(far.has_value());
  EXPECT_EQ(far->name, "");
  // A colour without a name leaves the key out instead of writing an empty string.
  EXPECT_FALSE(json(*far).contains("name"));
}

// Hue is rounded without wrapping round: 255, 0, 1 has a hue of about 359.76 and gives 360, not 0.
// Greys, black and white have no hue and report 0 for both hue and saturation.
TEST(Color, HslRounding) {
  struct Case {
    int r, g, b;
    Hsl want;
  };
  // Reference values from python3 colorsys.rgb_to_hls, rounded half away from zero.
  const Case cases[] = {
      {255, 0, 0, {0, 100, 50}},    {0, 128, 128, {180, 100, 25}}, {255, 0, 1, {360, 100, 50}},
      {250, 128, 114, {6, 93, 71}}, {18, 52, 86, {210, 65, 20}},   {0, 0, 0, {0, 0, 0}},
      {255, 255, 255, {0, 0, 100}}, {75, 0, 130, {275, 100, 25}},  {222, 202, 222, {300, 23, 83}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(rgbToHSL(c.r, c.g, c.b), c.want) << c.r << "," << c.g << "," << c.b;
}

TEST(Color, ClosestName) {
  EXPECT_EQ(findClosestColor(0xFF, 0xD7, 0x00), "gold");
  EXPECT_EQ(findClosestColor(250, 130, 110), "~salmon");
  // Finding the text at position 0 also rules out a tilde, so the match must be exact.
  EXPECT_EQ(findClosestColor(0x80, 0x80, 0x80).find("gr"), 0u);  // gray or grey
  EXPECT_EQ(findClosestColor(0x3A, 0x6B, 0x22), "");
}

TEST(Color, Items) {
  auto items = colorItems(*parseColor("red"));
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0], (Item{"#FF0000", "red  \u2022  rgb(255, 0, 0)  \u2022  hsl(0, 100%, 50%)",
                            "#FF0000", "color", "color", "", ""}));
  EXPECT_EQ(items[1],
            (Item{"rgb(255, 0, 0)", "Copy RGB", "rgb(255, 0, 0)", "color", "color", "", ""}));
  EXPECT_EQ(items[2],
            (Item{"hsl(0, 100%, 50%)", "Copy HSL", "hsl(0, 100%, 50%)", "color", "color", "", ""}));
  // With no name to show, the description has to start directly with the rgb text and not with a
  // separator.
  EXPECT_EQ(colorItems(*parseColor("#3A6B22"))[0].desc.rfind("rgb(", 0), 0u);
}

// Channels are cut to whole numbers, not rounded. Shade -15% lowers the lightness of red from 50%
// to 35%, which makes the red channel 0.7 × 255 = 178.5, stored as 178 or B2. Entries such as FE
// where FF might be expected are therefore intended.
TEST(Color, PaletteOfRed) {
  auto p = generateColorPalette("ff0000");
  ASSERT_TRUE(p.has_value());
  const std::pair<const char*, const char*> want[] = {
      {"#FF0000", "Original"},
      {"#00FEFF", "Complementary"},
      {"#FF7F00", "Analogous +30\u00b0"},
      {"#FF007F", "Analogous -30\u00b0"},
      {"#00FF00", "Triadic +120\u00b0"},
      {"#0000FF", "Triadic +240\u00b0"},
      {"#B20000", "Shade -15%"},
      {"#660000", "Shade -30%"},
      {"#FE4C4C", "Tint +15%"},
      {"#FF9999", "Tint +30%"},
  };
  // Must stop the test on a wrong size, because the loop below indexes ten entries.
  ASSERT_EQ(p->size(), 10u);
  for (size_t i = 0; i < 10; ++i)
    EXPECT_EQ((*p)[i],
              (Item{want[i].first, want[i].second, want[i].first, "\U0001F3A8", "color", "", ""}))
        << i;
}

// The indexes follow the order of the red palette: 1 is the complement, 4 the +120° triad, 6 the
// first shade and 9 the last tint. White shaded by 15% gives 0.85 × 255 = 216.75, cut to 216 or
// D8.
TEST(Color, PaletteEdges) {
  EXPECT_FALSE(generateColorPalette("12345").has_value());
  EXPECT_FALSE(generateColorPalette("#1234567").has_value());
  auto grey = generateColorPalette("#808080");
  ASSERT_TRUE(grey.has_value());
  EXPECT_EQ((*grey)[1].name, "#808080");  // no saturation: every hue is the same grey
  EXPECT_EQ((*grey)[9].name, "#CCCCCC");
  auto odd = generateColorPalette("zzff00");  // a pair that is not hex counts as 0
  ASSERT_TRUE(odd.has_value());
  EXPECT_EQ((*odd)[0].name, "#ZZFF00");
  // The unreadable pair gives 0, so the colour worked on is pure green, and a turn of 120 degrees
  // makes it blue, although the first entry still shows the letters as typed.
  EXPECT_EQ((*odd)[4].name, "#0000FF");
  EXPECT_EQ((*generateColorPalette("ffffff"))[6].name, "#D8D8D8");
}

}  // namespace
}  // namespace tulvo
