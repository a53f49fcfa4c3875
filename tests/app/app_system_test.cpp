// The system tools through the application object: the dispatcher's keywords, Launch's actions
// and the bound methods, over the fake capabilities.
#include <gtest/gtest.h>

#include <fstream>

#include "app/app.hpp"
#include "core/fileutil.hpp"
#include "os/fake/fake_os.hpp"
#include "support/temp_home.hpp"

namespace tulvo {
namespace {

namespace fs = std::filesystem;

class HideCounter : public Shell {
 public:
  void showWindow() override {}
  void hideWindow() override { ++hides; }
  void setAlwaysOnTop(bool) override {}
  void emitEvent(const std::string&) override {}
  void quit() override {}
  int hides = 0;
};

class AppSystem : public test::TempHomeTest {
 protected:
  void SetUp() override {
    fakes.network->ifaces = {{"eth0", true, false, {2, 0, 0, 0, 0, 1}, {{"10.0.0.9", false}}}};
    fakes.network->open["127.0.0.1:8080"] = std::chrono::milliseconds(3);
    fakes.network->hosts["127.0.0.1"] = {"127.0.0.1"};
    fakes.processes->processes = {
        {500, "editor", 300 << 20}, {501, "sleep", 1 << 20}, {502, "sleeper", 2 << 20}};
    fakes.windows->windows = {{77, "Notes — editor", true, 10, 20, 800, 600},
                              {78, "Program Manager", true, 0, 0, 1, 1}};
    temp = tempHome.home() / "tmp";
    fs::create_directories(temp / "junk");
    std::ofstream(temp / "junk/a.log") << "aaaa";
    fakes.system->temps = {{"Windows Temp", temp.string()},
                           {"User Temp", (tempHome.home() / "vartmp").string()}};
    fakes.system->env = {{"PATH", "/usr/bin"}, {"HOME", "/home/u"}};
    fakes.system->disks["/"] = os::DiskSpace{100ull << 30, 50ull << 30, 40ull << 30};
    app = std::make_unique<App>(fakes.os(), clock, Settings{},
                                AppOptions{tempHome.dataDir(), "/bin/tulvo", {}});
    app->setExitHandler([](int) {});
    app->startup(&shell);
  }
  void TearDown() override { app->forceQuit(); }

  os::fake::FakeOs fakes;
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  HideCounter shell;
  std::unique_ptr<App> app;
  fs::path temp;
};

TEST_F(AppSystem, KeywordsAnswerTheToolsItems) {
  struct Case {
    const char* query;
    const char* first;
    const char* category;
  };
  const Case cases[] = {
      {"ip", "10.0.0.9", "network"},
      {"sys", "DESKTOP-1", "sysinfo"},
      {"disk", "/ [█████████░░░░░░]  60.0 GB / 100.0 GB", "sysinfo"},
      {"ps", "editor", "process"},
      {"ps sleep", "sleeper", "process"},
      {"win", "Notes — editor", "window"},
      {"ping 127.0.0.1:8080", "127.0.0.1:8080 — 3ms", "sysinfo"},
      {"env path", "PATH", "sysinfo"},
      {"port 9", "Port 9 is closed", "notice"},  // nothing to copy
      {"startup", "No startup items found", "notice"},
      {"clean", "Total: 4 B of temp files", "system"},
  };
  for (const auto& c : cases) {
    auto items = app->search(c.query);
    ASSERT_FALSE(items.empty()) << c.query;
    EXPECT_EQ(items[0].name, c.first) << c.query;
    EXPECT_EQ(items[0].category, c.category) << c.query;
  }
  EXPECT_EQ(app->search("win").size(), 1u);
  fakes.windows->available = false;
  EXPECT_EQ(app->search("win")[0].name, "Windows are not available on this desktop");
}

TEST_F(AppSystem, LaunchEndsAProcessFocusesAWindowAndCleansOnlyTemp) {
  // Asking first needs a dialog, which this machine need not have: the default refuses, and says
  // why.
  auto unasked = app->launch(Item{"sleep", "", "501", "process", "process", "", ""});
  ASSERT_FALSE(unasked);
  EXPECT_TRUE(unasked.error().starts_with("cannot ask first: ")) << unasked.error();
  EXPECT_TRUE(fakes.processes->terminated.empty());
  Settings s = app->settingsCopy();
  s.confirmDangerous = false;
  ASSERT_TRUE(app->saveSettings(s));
  ASSERT_TRUE(app->launch(Item{"sleep", "", "501", "process", "process", "", ""}));
  EXPECT_EQ(fakes.processes->terminated, std::vector<uint32_t>{501});
  auto own = app->launch(
      Item{"tulvo", "", std::to_string(fakes.processes->self), "process", "process", "", ""});
  ASSERT_FALSE(own);
  EXPECT_NE(own.error().find("Tulvo itself"), std::string::npos);
  ASSERT_TRUE(app->launch(Item{"w", "", "77", "window", "window", "", ""}));
  EXPECT_EQ(fakes.windows->calls.back(), "focus 77");

  fs::create_directories(tempHome.home() / "tmp2");
  std::ofstream(tempHome.home() / "tmp2/keep") << "x";
  auto refused = app->launch(
      Item{"", "", "clean_temp:" + (tempHome.home() / "tmp2").string(), "🗑️", "system", "", ""});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "clean_temp: only temp directories allowed");
  EXPECT_TRUE(fs::exists(tempHome.home() / "tmp2/keep"));
  ASSERT_TRUE(app->launch(Item{"", "", "clean_temp:" + temp.string(), "🗑️", "system", "", ""}));
  EXPECT_FALSE(fs::exists(temp / "junk"));
  EXPECT_TRUE(fs::exists(temp));
}

TEST_F(AppSystem, CaptureSavesIntoTheDataFolderAndCopiesThePath) {
  auto failed = app->captureScreen();
  EXPECT_EQ(toJsonValue(failed).dump(), R"({"error":"Failed to get screen DC"})");
  os::CapturedScreen screen{2, 1, {255, 0, 0, 255, 0, 0, 255, 255}};
  fakes.capture->screen = screen;
  auto answer = app->captureScreen();
  ASSERT_TRUE(answer && std::holds_alternative<ScreenCapture>(*answer))
      << toJsonValue(answer).dump();
  const auto& r = std::get<ScreenCapture>(*answer);
  EXPECT_EQ(r.width, 2);
  EXPECT_EQ(r.height, 1);
  EXPECT_EQ(fs::path(r.path).parent_path(), tempHome.dataDir() / "screenshots");
  EXPECT_TRUE(fs::path(r.path).filename().string().starts_with("tulvo_screenshot_"));
  EXPECT_TRUE(fs::exists(r.path));
  EXPECT_EQ(fakes.clipboard->readText().value_or(""), r.path);
  EXPECT_GE(shell.hides, 2);
  ASSERT_TRUE(app->captureSnip());
  EXPECT_EQ(fakes.capture->regionStarts, 1);
  EXPECT_EQ(app->saveImageToDesktop("clip_1").error(), "image not found");
}

TEST_F(AppSystem, BoundRecordsCarryTheirKeys) {
  json net = toJsonValue(app->getNetworkInfo());
  EXPECT_EQ(net["localIPs"], json::array({"10.0.0.9"}));
  EXPECT_EQ(net["hostname"], "DESKTOP-1");
  json procs = toJsonValue(app->getProcesses());
  EXPECT_EQ(procs[0]["pid"], 500);
  EXPECT_EQ(procs[0]["memory"], "300.0 MB");
  json wins = toJsonValue(app->getActiveWindows());
  ASSERT_EQ(wins.size(), 1u);
  EXPECT_EQ(wins[0]["hwnd"], 77);
  fakes.displays->rows = {{"Built-in Display", 50, 0, 100, 0}};
  json mons = toJsonValue(app->getMonitors());
  EXPECT_EQ(mons[0]["name"], "Built-in Display");
  EXPECT_TRUE(app->setBrightness(0, 40));
  EXPECT_EQ(fakes.displays->rows[0].brightness, 40);
  EXPECT_EQ(app->setBrightness(5, 40).error(), "no display has the number 5");
  EXPECT_EQ(toJsonValue(app->getSystemInfoData())["disks"][0]["usedPct"], 50);
}

// "brightness 70" sets every display, and a desktop with none says so instead of succeeding.
TEST_F(AppSystem, BrightnessLevelItemSetsEveryDisplay) {
  auto items = app->search("brightness 70");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].name, "Set Brightness to 70%");
  auto none = app->launch(items[0]);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "no display here lets its brightness be set");
  fakes.displays->rows = {{"DELL U2415", 30, 0, 100, 0}, {"LG", 30, 0, 100, 10}};
  ASSERT_TRUE(app->launch(items[0]));
  EXPECT_EQ(fakes.displays->rows[0].brightness, 70);
  EXPECT_EQ(fakes.displays->rows[1].brightness, 70);
}

}  // namespace
}  // namespace tulvo
