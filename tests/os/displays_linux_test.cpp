#include <gtest/gtest.h>

#include <fstream>

#include "os/fake/fake_os.hpp"
#include "os/linux/linux_os.hpp"
#include "support/temp_home.hpp"

namespace tulvo::os {
namespace {

namespace fs = std::filesystem;

class DisplaysLinux : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = home.home() / "backlight";
    fs::create_directories(dir / "intel_backlight");
    std::ofstream(dir / "intel_backlight/max_brightness") << "19200\n";
    std::ofstream(dir / "intel_backlight/brightness") << "9600\n";
  }
  test::TempHome home;
  fs::path dir;
  std::shared_ptr<fake::FakeSpawn> spawn = std::make_shared<fake::FakeSpawn>();
};

TEST_F(DisplaysLinux, BuiltInPanelInPercentSetThroughLogind) {
  auto displays = makeLinuxDisplays(spawn, dir);
  auto rows = displays->monitors();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].name, "Built-in Display");
  EXPECT_EQ(rows[0].brightness, 50);
  EXPECT_EQ(rows[0].min, 0);
  EXPECT_EQ(rows[0].max, 100);
  EXPECT_EQ(rows[0].index, 0);
  EXPECT_TRUE(displays->setBrightness(0, 40));
  EXPECT_EQ(spawn->calls().back(),
            (std::vector<std::string>{"busctl", "call", "org.freedesktop.login1",
                                      "/org/freedesktop/login1/session/auto",
                                      "org.freedesktop.login1.Session", "SetBrightness", "ssu",
                                      "backlight", "intel_backlight", "7680"}));
  // No display has index 5: nothing is touched.
  size_t before = spawn->calls().size();
  EXPECT_FALSE(displays->setBrightness(5, 50));
  for (size_t i = before; i < spawn->calls().size(); ++i) EXPECT_NE(spawn->calls()[i][0], "busctl");
}

TEST_F(DisplaysLinux, NothingControllableGivesAnEmptyListAndFalse) {
  auto displays = makeLinuxDisplays(spawn, home.home() / "none");
  EXPECT_TRUE(displays->monitors().empty());
  EXPECT_EQ(displays->setBrightness(0, 50).error(), "no display has the number 0");
}

TEST_F(DisplaysLinux, ExternalMonitorsOverDdcComeFirst) {
  spawn->setOutput("ddcutil",
                   ProcessOutput{0, "Display 1\n   Monitor:  DEL:DELL U2415:X\nVCP 10 C 30 100\n"});
  auto displays = makeLinuxDisplays(spawn, dir);
  auto rows = displays->monitors();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].name, "DELL U2415");
  EXPECT_EQ(rows[0].brightness, 30);
  EXPECT_EQ(rows[0].index, 0);
  EXPECT_TRUE(displays->setBrightness(0, 60));
  EXPECT_EQ(spawn->calls().back(),
            (std::vector<std::string>{"ddcutil", "setvcp", "10", "60", "--display", "1"}));
}

// Detection is slow: it runs once, and again only when a connector changes; levels beyond the
// range are clamped before they reach the monitor.
TEST_F(DisplaysLinux, DetectsOnceUntilAConnectorChangesAndClampsLevels) {
  spawn->setOutput("ddcutil",
                   ProcessOutput{0, "Display 1\n   Monitor:  DEL:DELL U2415:X\nVCP 10 C 30 100\n"});
  fs::path drm = home.home() / "drm";
  fs::create_directories(drm / "card0-DP-1");
  std::ofstream(drm / "card0-DP-1/status") << "connected\n";
  auto displays = makeLinuxDisplays(spawn, dir, drm);
  auto detects = [&] {
    int n = 0;
    for (const auto& c : spawn->calls()) n += c.size() > 1 && c[1] == "detect";
    return n;
  };
  ASSERT_EQ(displays->monitors().size(), 1u);
  for (int v : {10, 1000, -5, 2147483647}) EXPECT_TRUE(displays->setBrightness(0, v));
  EXPECT_EQ(detects(), 1);
  std::vector<std::string> levels;
  for (const auto& c : spawn->calls())
    if (c.size() > 3 && c[1] == "setvcp") levels.push_back(c[3]);
  EXPECT_EQ(levels, (std::vector<std::string>{"10", "100", "0", "100"}));
  std::ofstream(drm / "card0-DP-1/status") << "disconnected\n";
  displays->monitors();
  EXPECT_EQ(detects(), 2);
}

}  // namespace
}  // namespace tulvo::os
