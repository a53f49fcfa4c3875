/*
 * Checks the snapping geometry, the calls a snap makes and the filtering of a window list, all
 * without real windows. The fake supplies work areas, the active window and an availability flag,
 * and writes down each move or state change as text, so the tests can compare the exact sequence.
 */
#include "tools/windows_mgmt.hpp"

#include <gtest/gtest.h>

#include "os/fake/fake_os.hpp"

namespace tulvo {
namespace {

TEST(WindowsMgmt, SnapRectangles) {
  // A work area holds edges (left, top, right, bottom), while a `SnapRect` holds an origin and a
  // size.
  os::WorkArea a{0, 0, 1920, 1040};
  // "center" takes two thirds of each side, rounded down: 1280 and 693 of 1920 × 1040. The rest is
  // halved for the origin: 640 / 2 = 320 and 347 / 2 = 173.
  const std::pair<const char*, SnapRect> cases[] = {
      {"left", {0, 0, 960, 1040}},         {"right", {960, 0, 960, 1040}},
      {"top", {0, 0, 1920, 520}},          {"bottom", {0, 520, 1920, 520}},
      {"top-left", {0, 0, 960, 520}},      {"top-right", {960, 0, 960, 520}},
      {"bottom-left", {0, 520, 960, 520}}, {"bottom-right", {960, 520, 960, 520}},
      {"center", {320, 173, 1280, 693}}};
  for (const auto& [pos, want] : cases) EXPECT_EQ(snapRect(pos, a), want) << pos;
  // A second monitor starting at x = 1920; an odd width leaves the last column uncovered.
  EXPECT_EQ(snapRect("right", os::WorkArea{1920, 0, 3841, 1080}),
            (SnapRect{1920 + 960, 0, 960, 1080}));
  EXPECT_FALSE(snapRect("Left", a));
  // Maximizing is a state change with no rectangle; `snapWindow` deals with it separately.
  EXPECT_FALSE(snapRect("maximize", a));
}

TEST(WindowsMgmt, SnapMovesOrChangesStateAndRejectsUnknownPositions) {
  os::fake::FakeWindows w;
  w.areas[7] = os::WorkArea{1920, 0, 3840, 1040};
  ASSERT_TRUE(snapWindow(w, 7, "left"));
  ASSERT_TRUE(snapWindow(w, 7, "maximize"));
  auto bad = snapWindow(w, 7, "Left");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error(), "unknown position: Left");
  // The refused position leaves no trace in the calls.
  EXPECT_EQ(w.calls, (std::vector<std::string>{"move 7 1920 0 960 1040", "show 7 maximize"}));
}

TEST(WindowsMgmt, ForegroundIsRestoredFirstExceptForMaximizeAndMinimize) {
  os::fake::FakeWindows w;
  auto none = snapForegroundWindow(w, "left");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "no foreground window found");
  w.active = 9;
  ASSERT_TRUE(snapForegroundWindow(w, "maximize"));
  ASSERT_TRUE(snapForegroundWindow(w, "left"));
  // The restore must come before the move. Window 9 has no entry in `areas`, so the fake's default
  // area applies.
  EXPECT_EQ(w.calls,
            (std::vector<std::string>{"show 9 maximize", "show 9 restore", "move 9 0 0 960 1040"}));
  w.available = false;
  auto off = snapForegroundWindow(w, "left");
  ASSERT_FALSE(off);
  EXPECT_EQ(off.error(), "not available on this desktop");
  EXPECT_TRUE(getActiveWindows(w).empty());
}

// The shape of an EWMH client list as the X11 layer reads it: the desktop, hidden and
// untitled windows and a zero-size one are left out; long titles are cut to 255 UTF-16 units.
TEST(WindowsMgmt, VisibleWindowsOfAClientList) {
  std::string longTitle;
  for (int i = 0; i < 130; ++i) longTitle += "😀";  // 260 units
  std::vector<os::WindowEntry> all{{1, "Program Manager", true, 0, 0, 1920, 1080},
                                   {2, "Editor — notes.txt", true, 10, 20, 800, 600},
                                   {3, "", true, 0, 0, 100, 100},
                                   {4, "Hidden", false, 0, 0, 100, 100},
                                   {5, "Empty", true, 0, 0, 0, 100},
                                   {6, longTitle, true, -5, -5, 300, 200}};
  auto v = visibleWindows(all);
  ASSERT_EQ(v.size(), 2u);
  EXPECT_EQ(v[0], (WindowInfo{"Editor — notes.txt", 2, 10, 20, 800, 600}));
  // The 255-unit limit falls inside the 128th surrogate pair, so that character is dropped whole:
  // 127 remain, at 4 UTF-8 bytes each.
  EXPECT_EQ(v[1].title.size(), 127u * 4);
  EXPECT_EQ(v[1].x, -5);
}

}  // namespace
}  // namespace tulvo
