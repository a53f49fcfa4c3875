/*
 * Checks the overlay's countdown as plain data, with no window or drawing. A total, an elapsed
 * time and a look go in, and the frame's text, bar width, colours and fonts come out. The last
 * test covers the fake window's rules on opening and closing.
 */
#include "os/overlay_window.hpp"

#include <gtest/gtest.h>

#include "os/fake/fake_os.hpp"

namespace tulvo::os {
namespace {

TEST(OverlayFrame, CountdownStates) {
  const Rgb blue{3, 169, 252}, green{48, 209, 88};
  struct Case {
    int64_t total;
    double elapsed;
    std::string text;
    int bar;
    Rgb accent;
  } cases[] = {
      {300, 0, "5:00", 0, blue},     // just started: empty bar
      {300, 150, "2:30", 170, blue}, // half time: half the strip
      {300, 300, "Done", 340, green}, {300, 400, "Done", 340, green},  // late paints stay clamped
      {5, 5, "Done", 340, green},  // a reminder's flash: shown with remaining 0
      {0, 0, "Done", 0, green},  // zero-length countdown: no bar
      {4500, 0, "75:00", 0, blue},  // minutes are not limited
      {300, 0.4, "5:00", 0, blue},  // rounds to the nearest second
  };
  for (const auto& c : cases) {
    auto f = overlayFrame("Tea", c.total, c.elapsed, {});
    EXPECT_EQ(f.timeText, c.text) << c.total << "/" << c.elapsed;
    EXPECT_EQ(f.barWidth, c.bar) << c.total << "/" << c.elapsed;
    EXPECT_EQ(f.accent, c.accent) << c.total << "/" << c.elapsed;
  }
}

TEST(OverlayFrame, LookSelectsColoursAndFonts) {
  auto dark = overlayFrame("x", 60, 0, {true, false, false});
  EXPECT_EQ(dark.background, (Rgb{30, 30, 32}));
  EXPECT_EQ(dark.labelFontHeight, 16);
  EXPECT_EQ(dark.timeFontWeight, 600);
  // The first flag picks the light colours; the other two together raise the font heights and
  // weights.
  auto light = overlayFrame("x", 60, 0, {false, true, true});
  EXPECT_EQ(light.background, (Rgb{245, 245, 247}));
  EXPECT_EQ(light.labelColor, (Rgb{29, 29, 31}));
  EXPECT_EQ(light.labelFontHeight, 18);
  EXPECT_EQ(light.timeFontHeight, 21);
  EXPECT_EQ(light.labelFontWeight, 600);
  EXPECT_EQ(light.timeFontWeight, 700);
}

TEST(FakeOverlayWindow, UpdateNeverOpensAndClickCloses) {
  fake::FakeOverlayWindow w;
  // An update before show must leave the window closed.
  w.update("a", 10, 10);
  EXPECT_FALSE(w.running());
  ASSERT_TRUE(w.show("a", 10, 10));
  w.click();
  // After a click a late tick must not bring the window back.
  w.update("a", 10, 9);
  EXPECT_FALSE(w.running());
  // Only the show is recorded: neither update reached an open window, and the click is not logged.
  EXPECT_EQ(w.calls(), (std::vector<std::string>{"show|a|10|10"}));
}

}  // namespace
}  // namespace tulvo::os
