#include "tools/sysinfo.hpp"

#include <gtest/gtest.h>

#include "os/fake/fake_os.hpp"
#include "os/linux/linux_os.hpp"

namespace tulvo {
namespace {

TEST(SysInfo, FormatBytesSteps) {
  const std::pair<uint64_t, const char*> cases[] = {{0, "0 B"},
                                                    {1023, "1023 B"},
                                                    {1024, "1 KB"},
                                                    {1536, "2 KB"},
                                                    {1048576, "1.0 MB"},
                                                    {1073741824, "1.0 GB"},
                                                    {1099511627776ull, "1.0 TB"},
                                                    {1099511627775ull, "1024.0 GB"}};
  for (auto [in, want] : cases) EXPECT_EQ(formatBytes(in), want) << in;
  EXPECT_EQ(formatSizeText(1099511627776ull), "1024.0 GB");
}

TEST(SysInfo, WindowsVersionsAndBars) {
  EXPECT_EQ(windowsVersionText(10, 22631), "Windows 11 (Build 22631)");
  EXPECT_EQ(windowsVersionText(10, 19045), "Windows 10 (Build 19045)");
  EXPECT_EQ(windowsVersionText(6, 9600), "Windows (Build 9600)");
  std::string full, empty;
  for (int i = 0; i < 15; ++i) full += "█", empty += "░";
  EXPECT_EQ(progressBar(15, 50), "[███████░░░░░░░░]");
  EXPECT_EQ(progressBar(15, 100), "[" + full + "]");
  EXPECT_EQ(progressBar(15, 150), "[" + full + "]");
  EXPECT_EQ(progressBar(15, 0), "[" + empty + "]");
}

TEST(SysInfo, DiskRowByTheCallersFreeSpace) {
  auto item = diskUsageItem(
      "C:\\", os::DiskSpace{1'000'000'000'000ull, 450'000'000'000ull, 400'000'000'000ull});
  ASSERT_TRUE(item);
  EXPECT_EQ(item->name, "C: [█████████░░░░░░]  558.8 GB / 931.3 GB");
  EXPECT_EQ(item->desc, "60.0% used · 372.5 GB free");
  EXPECT_EQ(item->icon, "💾");
  EXPECT_EQ(item->category, "sysinfo");
  EXPECT_EQ(diskUsageItem("/mnt/data", os::DiskSpace{2048, 1024, 1024})->name.substr(0, 10),
            "/mnt/data ");
  EXPECT_FALSE(diskUsageItem("D:\\", os::DiskSpace{0, 0, 0}));
}

// Linux keeps blocks for the superuser: shares are of what is used plus what the user may still
// use, as df prints them (100 GiB volume, 10 used, 85 available, 5 reserved: 10 %, not 15 %).
TEST(SysInfo, ReservedBlocksCountAsNeitherUsedNorFree) {
  os::DiskSpace df{100ull << 30, 90ull << 30, 85ull << 30, 5ull << 30};
  auto row = diskUsageItem("/", df);
  ASSERT_TRUE(row);
  EXPECT_EQ(row->desc, "10.5% used · 85.0 GB free");
  auto info = diskInfoOf("/", df);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->usedPct, 10);
  EXPECT_EQ(info->used, "10.0 GB");
  EXPECT_EQ(info->free, "85.0 GB");
}

TEST(SysInfo, SummaryAndItems) {
  os::fake::FakeSystemInfo sys;
  sys.mem = os::MemoryStatus{16ull << 30, 4ull << 30, 75};
  sys.disks["/"] = os::DiskSpace{100ull << 30, 25ull << 30, 20ull << 30};
  sys.disks["/empty"] = os::DiskSpace{0, 0, 0};
  os::fake::FakeDrives drives({{"/", ""}, {"/empty", ""}, {"/missing", ""}});
  auto s = getSystemInfoData(sys, drives);
  EXPECT_EQ(s.hostname, "DESKTOP-1");
  EXPECT_EQ(s.arch, "amd64");
  EXPECT_EQ(s.memUsed, "12.0 GB");
  ASSERT_EQ(s.disks.size(), 1u);
  EXPECT_EQ(s.disks[0].usedPct, 75);
  EXPECT_EQ(s.disks[0].free, "25.0 GB");
  auto items = sysInfoItems(s);
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].desc, "Windows 11 (Build 22631) • amd64");
  EXPECT_EQ(items[1].name, "CPU: 8 cores");
  EXPECT_EQ(items[1].desc, "8 logical processors");
  EXPECT_EQ(items[2].name, "RAM: 75% used");
  EXPECT_EQ(items[2].desc, "12.0 GB used / 16.0 GB total (4.0 GB free)");
  EXPECT_EQ(items[3].name, "Disk / 75% used");
  EXPECT_EQ(items[3].icon, "disk");
  json j = toJsonValue(s);
  EXPECT_EQ(j["memPercent"], 75);
  EXPECT_EQ(j["disks"][0]["drive"], "/");
}

TEST(SysInfo, RealMachineAnswers) {
  auto sys = os::makeLinuxSystemInfo();
  auto drives = os::makeLinuxDrives();
  auto s = getSystemInfoData(*sys, *drives);
  EXPECT_FALSE(s.hostname.empty());
  EXPECT_GT(s.cpus, 0);
  EXPECT_FALSE(s.disks.empty());
  EXPECT_NE(s.memTotal, "0 B");
  EXPECT_FALSE(getDiskUsage(*sys, *drives).empty());
}

struct FakeBattery final : os::Battery {
  Result<std::optional<os::BatteryReading>> reading = std::optional<os::BatteryReading>{};
  Result<std::optional<os::BatteryReading>> read() override { return reading; }
};

TEST(SysInfo, BatteryRow) {
  using C = os::BatteryCharge;
  FakeBattery b;
  struct Case {
    Result<std::optional<os::BatteryReading>> reading;
    const char *name, *desc, *icon;
  } cases[] = {
      {std::optional<os::BatteryReading>{}, "No battery", "This computer runs on mains power",
       "🔌"},
      {os::BatteryReading{87, C::kDischarging, false}, "Battery: 87%", "On battery power", "🔋"},
      {os::BatteryReading{12, C::kDischarging, false}, "Battery: 12%", "On battery power", "🪫"},
      {os::BatteryReading{40, C::kCharging, true}, "Battery: 40%", "Charging", "⚡"},
      {os::BatteryReading{100, C::kFull, true}, "Battery: 100%", "Fully charged", "🔋"},
      {os::BatteryReading{-1, C::kUnknown, true}, "Battery", "Plugged in", "🔋"},
      // The system's text goes to the log, not into the row.
      {fail("cannot read /sys/class/power_supply: Permission denied"), "Battery level unavailable",
       "Something went wrong (details in tulvo.log)", "❌"},
  };
  for (const auto& c : cases) {
    b.reading = c.reading;
    auto items = batteryItems(&b);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].name, c.name);
    EXPECT_EQ(items[0].desc, c.desc) << c.name;
    EXPECT_EQ(items[0].icon, c.icon) << c.name;
    // "No battery" is said, not copied.
    EXPECT_EQ(items[0].category, c.icon == std::string("🔌") ? "notice" : "sysinfo") << c.name;
  }
  EXPECT_EQ(batteryItems(nullptr)[0].icon, "❌");
}

}  // namespace
}  // namespace tulvo
