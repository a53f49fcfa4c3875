#include <gtest/gtest.h>

#include <map>

#include "core/fileutil.hpp"
#include "os/linux/linux_os.hpp"
#include "support/temp_home.hpp"

namespace tulvo::os {
namespace {

namespace fs = std::filesystem;
using Supply = std::map<std::string, std::string>;

class SysfsBatteryTest : public test::TempHomeTest {
 protected:
  fs::path root = tempHome.home() / "power_supply";
  void supply(const std::string& name, const Supply& fields) {
    fs::create_directories(root / name);
    for (const auto& [k, v] : fields) ASSERT_TRUE(writeFile(root / name / k, v + "\n"));
  }
  std::optional<BatteryReading> read() {
    auto r = makeSysfsBattery(root)->read();
    EXPECT_TRUE(r) << (r ? "" : r.error());
    return r ? *r : std::nullopt;
  }
};

TEST_F(SysfsBatteryTest, NoBatteryIsATrueAnswer) {
  EXPECT_EQ(read(), std::nullopt);  // no power-supply folder at all
  supply("AC", {{"type", "Mains"}, {"online", "1"}});
  supply("hidpp_battery_0", {{"type", "Battery"}, {"scope", "Device"}, {"capacity", "40"}});
  supply("BAT1", {{"type", "Battery"}, {"present", "0"}});
  EXPECT_EQ(read(), std::nullopt);  // a mouse's battery and an empty bay are not the machine's
}

TEST_F(SysfsBatteryTest, LevelAndStateOfOneOrTwoBatteries) {
  supply("AC", {{"type", "Mains"}, {"online", "0"}});
  supply("BAT0", {{"type", "Battery"}, {"status", "Discharging"}, {"capacity", "87"}});
  EXPECT_EQ(read(), (BatteryReading{87, BatteryCharge::kDischarging, false}));
  // Two batteries: summed by energy (30 + 10 of 40 + 40 Wh), charging when one charges.
  supply("BAT0", {{"energy_now", "30000000"}, {"energy_full", "40000000"}, {"status", "Full"}});
  supply("BAT1", {{"type", "Battery"},
                  {"status", "Charging"},
                  {"energy_now", "10000000"},
                  {"energy_full", "40000000"}});
  supply("AC", {{"online", "1"}});
  EXPECT_EQ(read(), (BatteryReading{50, BatteryCharge::kCharging, true}));
  supply("BAT1", {{"status", "Not charging"}});
  EXPECT_EQ(read(), (BatteryReading{50, BatteryCharge::kNotCharging, true}));
  // One counts energy, the other charge: their capacities are averaged, units never mixed.
  supply("BAT0", {{"capacity", "75"}});
  fs::remove(root / "BAT1" / "energy_now");
  supply("BAT1", {{"charge_now", "1000"}, {"charge_full", "4000"}, {"capacity", "25"}});
  EXPECT_EQ(read()->percent, 50);
  fs::remove(root / "BAT1" / "capacity");
  EXPECT_EQ(read()->percent, -1);  // nothing the two share: the level is not known
}

}  // namespace
}  // namespace tulvo::os
