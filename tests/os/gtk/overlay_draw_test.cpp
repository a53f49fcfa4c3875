#include "os/gtk/overlay_draw.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace tulvo::os {
namespace {

// Renders one frame into a 340 x 56 image; optionally keeps it as a PNG for people to look at.
struct Rendered {
  cairo_surface_t* s;
  explicit Rendered(const OverlayFrame& f, const char* name) {
    s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kOverlayWidth, kOverlayHeight);
    cairo_t* cr = cairo_create(s);
    paintOverlay(cr, f, "DejaVu Sans");
    cairo_destroy(cr);
    cairo_surface_flush(s);
    if (const char* dir = std::getenv("TULVO_SCREENSHOTS")) {
      std::filesystem::create_directories(dir);
      cairo_surface_write_to_png(s, (std::filesystem::path(dir) / name).c_str());
    }
  }
  ~Rendered() { cairo_surface_destroy(s); }
  Rgb at(int x, int y) const {
    auto* row = cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s);
    uint32_t px = reinterpret_cast<const uint32_t*>(row)[x];
    return {uint8_t(px >> 16), uint8_t(px >> 8), uint8_t(px)};
  }
  // Pixels in the box whose colour is close to c (text is antialiased).
  int count(int x0, int y0, int x1, int y1, Rgb c) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        Rgb p = at(x, y);
        if (std::abs(p.r - c.r) < 40 && std::abs(p.g - c.g) < 40 && std::abs(p.b - c.b) < 40) ++n;
      }
    return n;
  }
};

const Rgb kBlue{3, 169, 252}, kGreen{48, 209, 88};

TEST(OverlayDraw, FreshTimerIsBlueWithEmptyBar) {
  Rendered img(overlayFrame("Tea", 300, 0, {}), "overlay-timer.png");
  EXPECT_EQ(img.at(100, 20), (Rgb{30, 30, 32}));   // background
  EXPECT_EQ(img.at(100, 0), (Rgb{58, 58, 62}));    // top border
  EXPECT_EQ(img.at(0, 30), (Rgb{58, 58, 62}));     // left border
  EXPECT_EQ(img.at(339, 30), (Rgb{58, 58, 62}));   // right border
  EXPECT_EQ(img.at(100, 55), (Rgb{42, 42, 46}));   // track, no bottom line, no bar
  EXPECT_EQ(img.at(1, 54), (Rgb{42, 42, 46}));
  EXPECT_GT(img.count(260, 0, 326, 53, kBlue), 20);  // "5:00"
  EXPECT_EQ(img.count(326, 0, 339, 56, kBlue), 0);   // right-aligned inside its box
  EXPECT_GT(img.count(16, 0, 260, 53, {235, 235, 239}), 10);  // the label
  EXPECT_EQ(img.count(1, 1, 16, 53, {235, 235, 239}), 0);
}

TEST(OverlayDraw, ReminderIsGreenDoneWithFullBar) {
  Rendered img(overlayFrame("🔔 Call", 5, 5, {}), "overlay-reminder.png");
  for (int x : {0, 170, 339}) EXPECT_EQ(img.at(x, 54), kGreen) << x;
  EXPECT_GT(img.count(260, 0, 326, 53, kGreen), 20);  // "Done"
  EXPECT_EQ(img.count(260, 0, 326, 53, kBlue), 0);
}

TEST(OverlayDraw, HalfTimeFillsHalfTheBarInLightTheme) {
  OverlayLook light;
  light.dark = false;
  Rendered img(overlayFrame("Tea", 300, 150, light), "overlay-light.png");
  EXPECT_EQ(img.at(100, 20), (Rgb{245, 245, 247}));
  EXPECT_EQ(img.at(169, 54), kBlue);
  EXPECT_EQ(img.at(170, 54), (Rgb{224, 224, 228}));
}

// The solid parts every platform's painting is checked against (the Windows strip too).
TEST(OverlayDraw, SolidPartsMatchTheFrameInEveryState) {
  OverlayLook light;
  light.dark = false;
  const OverlayFrame frames[] = {overlayFrame("Tea", 300, 0, {}),
                                 overlayFrame("Tea", 300, 150, light),
                                 overlayFrame("Call", 5, 5, {}), overlayFrame("Zero", 0, 0, {})};
  for (const auto& f : frames) {
    Rendered img(f, "overlay-probe.png");
    for (const auto& p : overlayProbes(f))
      EXPECT_EQ(img.at(p.x, p.y), p.color)
          << f.label << ": " << p.part << " at " << p.x << "," << p.y;
  }
}

}  // namespace
}  // namespace tulvo::os
