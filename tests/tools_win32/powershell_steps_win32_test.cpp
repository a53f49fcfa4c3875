// What still goes through PowerShell, and what no longer may: the launcher and the capabilities
// over the real Windows process start, with a stand-in PowerShell first on PATH that does nothing
// and exits 0 (as Wine's does) and records the exact arguments it got.
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>

#include "core/fileutil.hpp"
#include "core/strutil.hpp"
#include "os/win32/win32_os.hpp"
#include "search/launch.hpp"
#include "support/temp_home.hpp"
#include "support/win_loopback.hpp"

namespace tulvo {
namespace {

namespace fs = std::filesystem;
using os::widen;

class PowerShellSteps : public test::TempHomeTest {
 protected:
  // Each run's arguments.
  std::vector<std::vector<std::string>> runs() {
    std::vector<std::vector<std::string>> out;
    for (const auto& line : split(readFile(log).value_or(""), '\n'))
      if (!line.empty()) out.push_back(split(line, '\x1f'));
    return out;
  }
  fs::path log = tempHome.home() / "powershell.log";
  test::StandInsFirst standIns{widen(TULVO_FAKE_POWERSHELL), L"TULVO_FAKE_POWERSHELL_LOG", log};
};

TEST_F(PowerShellSteps, OnlyTheStepsWithoutANativeCallRunItAndTheyGetTheExactScript) {
  auto spawn = os::makeWin32Spawn();
  auto volume = os::makeWin32Volume();
  auto wifi = os::makeWlanWifi();
  search::LaunchConfig cfg;
  cfg.paths.userProfile = "C:\\Users\\o'neil";
  search::LaunchHooks hooks;
  hooks.confirm = [](const std::string&) { return true; };
  hooks.changeVolume = [&](os::VolumeChange c) { return os::changeVolume(*volume, c); };
  hooks.setMuted = [&](bool on) { return os::changeMute(*volume, on); };
  hooks.switchWifi = [&](bool on) { return os::switchWifi(*wifi, on); };
  search::Launcher launcher(*spawn, cfg, hooks);
  auto go = [&](const char* path) {
    return launcher.launch(Item{"x", "", path, "", "system", "", ""});
  };

  // Native steps: whatever they answer, PowerShell never runs for them, and a stand-in that
  // exits 0 cannot turn them into a success.
  EXPECT_EQ(go("wifi:disable").error(), "no Wi-Fi adapter");
  (void)go("vol:50");
  (void)go("mute");
  EXPECT_TRUE(os::makeWin32Notifier()->notify("Tulvo Reminder", "tea"));
  auto displays = os::makeWin32Displays(spawn);
  auto set = displays->setBrightness(0, 50);
  ASSERT_FALSE(set) << "the stand-in prints no brightness: no panel was set";
  EXPECT_EQ(set.error(), "no display has the number 0");
  auto brightness = runs();
  ASSERT_EQ(brightness.size(), 2u) << "the WMI set and its read-back, nothing else";
  EXPECT_EQ(brightness[0],
            (std::vector<std::string>{"-NoProfile", "-Command",
                                      "(Get-CimInstance -Namespace root/WMI -ClassName "
                                      "WmiMonitorBrightnessMethods).WmiSetBrightness(1,50)"}));

  // The steps that stay on PowerShell get their script as one argument, quotes intact.
  fs::remove(log);
  ASSERT_TRUE(go("emptydownloads"));
  ASSERT_TRUE(go("service:Spooler"));
  ASSERT_TRUE(go("bt:enable"));
  auto r = runs();
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0], (std::vector<std::string>{
                      "-NoProfile", "-Command",
                      "Get-ChildItem 'C:\\Users\\o''neil\\Downloads' | Remove-Item -Recurse "
                      "-Force -ErrorAction SilentlyContinue"}));
  EXPECT_EQ(r[1][2],
            "$n='Spooler'; $s=Get-Service $n; if($s.Status -eq 'Running'){Stop-Service $n "
            "-Force}else{Start-Service $n}");
  EXPECT_EQ(r[2][2], "Start-Process 'ms-settings:bluetooth'");
}

}  // namespace
}  // namespace tulvo
