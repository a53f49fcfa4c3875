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
  EXPECT_FALSE(displays->setBrightness(0, 50));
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
  // Out-of-range levels reach ddcutil clamped to a percent.
  for (auto [given, sent] : {std::pair{-5, "0"}, {1000, "100"}, {2147483647, "100"}}) {
    EXPECT_TRUE(displays->setBrightness(0, given));
    EXPECT_EQ(spawn->calls().back()[3], sent) << given;
  }
}

}  // namespace
}  // namespace tulvo::os
