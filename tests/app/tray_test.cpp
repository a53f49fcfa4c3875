/*
 * Runs TrayController against a fake tray and checks the icon, tooltip and menu it hands over, how
 * clicks reach the show and quit callbacks, and that the icon is removed a single time. After
 * clicking, the test calls waitIdle before it reads the counters, so the clicks have been dealt
 * with by then.
 */
#include "app/tray.hpp"

#include <gtest/gtest.h>

#include "app/app_icon.hpp"
#include "os/fake/fake_os.hpp"

namespace tulvo {
namespace {

struct TrayFixture : ::testing::Test {
  std::shared_ptr<os::fake::FakeTray> tray = std::make_shared<os::fake::FakeTray>();
  // Declared before ctl so that the counters outlive the controller whose callbacks write to them.
  std::atomic<int> shows{0}, quits{0};
  TrayController ctl{tray, [this] { ++shows; }, [this] { ++quits; }};
};

TEST_F(TrayFixture, ShowsIconTooltipAndTwoItemMenu) {
  ASSERT_TRUE(ctl.start());
  auto spec = tray->shown();
  EXPECT_EQ(spec.tooltip, "Tulvo — Quick Launcher (Alt+Space)");
  ASSERT_EQ(spec.items.size(), 3u);
  EXPECT_EQ(spec.items[0].title, "Show Tulvo");
  EXPECT_EQ(spec.items[0].hoverText, "Show the launcher (Alt+Space)");
  EXPECT_TRUE(spec.items[1].title.empty());  // separator
  EXPECT_EQ(spec.items[2].title, "Quit Tulvo");
  EXPECT_EQ(spec.items[2].hoverText, "Exit the application");
  // These eight bytes are the standard PNG signature.
  EXPECT_EQ(spec.iconPng.substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  EXPECT_EQ(spec.iconPng, std::string(appIconPng()));
}

TEST_F(TrayFixture, ShowRepeatsAndQuitRunsOnce) {
  ASSERT_TRUE(ctl.start());
  tray->click("Show Tulvo");
  tray->click("Show Tulvo");
  ctl.waitIdle();
  EXPECT_EQ(shows, 2);
  tray->click("Quit Tulvo");
  tray->click("Quit Tulvo");
  tray->click("Show Tulvo");  // the wait has ended
  ctl.waitIdle();
  EXPECT_EQ(quits, 1);
  EXPECT_EQ(shows, 2);
}

TEST_F(TrayFixture, RemovesOnce) {
  ASSERT_TRUE(ctl.start());
  ctl.remove();
  ctl.remove();
  EXPECT_EQ(tray->removals(), 1);
  EXPECT_TRUE(tray->shown().items.empty());
}

}  // namespace
}  // namespace tulvo
