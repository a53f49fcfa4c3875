/*
 * Checks how App drives the hotkey, the tray and the overlay, with a fake desktop recording what
 * it was told. Most of the tests build an App from chosen settings, start it without a shell and
 * then read the settings or the fakes.
 */
#include <gtest/gtest.h>

#include "app/app.hpp"
#include "base/settings.hpp"
#include "os/fake/fake_os.hpp"
#include "support/temp_home.hpp"

namespace tulvo {
namespace {

struct AppDesktop : test::TempHomeTest {
  os::fake::FakeOs fake;
  // The app is returned unstarted, so that a test can also look at the state before start-up. Apps
  // made in one test share the same fakes.
  std::unique_ptr<App> makeApp(Settings s = {}) {
    auto app = std::make_unique<App>(fake.os(), std::make_shared<SystemClock>(), s,
                                     AppOptions{tempHome.dataDir(), "/usr/bin/tulvo", {}});
    app->setExitHandler([](int) {});
    return app;
  }
};

// The refused call must leave the default hotkey in the settings.
TEST_F(AppDesktop, ChangeHotkeyBeforeStartUpChangesNothing) {
  auto app = makeApp();
  EXPECT_FALSE(app->changeHotkey("Ctrl+Shift+K"));
  EXPECT_EQ(app->getSettings().hotkey, "Alt+Space");
}

// The spaces and lower case are accepted as a valid combination and stored unnormalised.
TEST_F(AppDesktop, ChangeHotkeyKeepsTheTextAsSent) {
  auto app = makeApp();
  app->startup(nullptr);
  ASSERT_TRUE(app->changeHotkey(" ctrl + shift + k "));
  EXPECT_EQ(app->getSettings().hotkey, " ctrl + shift + k ");
}

TEST_F(AppDesktop, StartUpHiddenOnLoginWithTheTrayShown) {
  Settings s;
  s.startOnLogin = true;
  auto app = makeApp(s);
  app->startup(nullptr);
  EXPECT_FALSE(app->visible());
  auto spec = fake.tray->shown();
  ASSERT_EQ(spec.items.size(), 3u);
  EXPECT_EQ(spec.items[0].title, "Show Tulvo");
}

TEST_F(AppDesktop, OverlayLookFollowsSettingsAndPageCalls) {
  struct Case {
    const char* theme;
    const char* size;
    const char* weight;
    bool dark, large, bold;
  } cases[] = {
      {"light", "large", "bold", false, true, true},
      {"auto", "normal", "normal", true, false, false},
      {"", "Large", "bold", true, false, true},  // exact values only
  };
  for (const auto& c : cases) {
    Settings s;
    s.themeMode = c.theme;
    s.fontSize = c.size;
    s.fontWeight = c.weight;
    auto app = makeApp(s);
    app->startup(nullptr);
    // The overlay is shared by the cases, so this is the look set by the latest start-up.
    auto look = fake.overlay->look();
    EXPECT_EQ(look.dark, c.dark) << c.theme;
    EXPECT_EQ(look.largeFont, c.large) << c.size;
    EXPECT_EQ(look.boldFont, c.bold) << c.weight;
  }
  // This app is not started. The last case left a dark, normal-sized, bold look and the calls ask
  // for the opposite of all three, so a leftover value fails the test.
  auto app = makeApp();
  app->setOverlayDark(false);
  app->setOverlayFontSettings(true, false);
  auto look = fake.overlay->look();
  EXPECT_FALSE(look.dark);
  EXPECT_TRUE(look.largeFont);
  EXPECT_FALSE(look.boldFont);
}

}  // namespace
}  // namespace tulvo
