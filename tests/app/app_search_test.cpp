#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "app/app.hpp"
#include "core/fileutil.hpp"
#include "core/logger.hpp"
#include "os/fake/fake_os.hpp"
#include "support/temp_home.hpp"

namespace tulvo {

namespace {

struct AppRig {
  // Declared first and so destroyed last: the data folder outlives the App that writes to it.
  test::TempHome home;
  os::fake::FakeOs fakes;
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  std::unique_ptr<App> app;
  AppRig() {
    fakes.apps->set({{"Vim", "/usr/share/applications/vim.desktop", "100"},
                     {"Chromium Web Browser", "/usr/share/applications/chromium.desktop", "200"}});
    app = std::make_unique<App>(fakes.os(), clock, Settings{},
                                AppOptions{home.dataDir(), "/bin/tulvo", {}});
    // Without this scan the catalogue would not yet hold the two applications.
    app->refresh();
  }
  std::string settingsFile() { return readFile(home.dataDir() / "settings.json").value_or(""); }
};

bool hasPath(const std::vector<Item>& items, const std::string& p) {
  for (const auto& i : items)
    if (i.path == p) return true;
  return false;
}

}  // namespace

TEST(AppSearch, FindsScannedAppsAndLogsEachSearch) {
  AppRig r;
  static FakeClock
      logClock;  // the logger keeps its clock after closeLogger: it must outlive the test
  initLogger(r.home.dataDir(), logClock);
  // The blanks around the query are dropped before matching, and the log line below shows the
  // trimmed "vim".
  auto out = r.app->search("  vim ");
  ASSERT_FALSE(out.empty());
  EXPECT_EQ(out[0].name, "Vim");
  // An empty query gives the default list: the two applications plus 11 further entries.
  EXPECT_EQ(r.app->search("").size(), 2u + 11u);
  // The log is closed before it is read back, and the empty search must have left no timing line
  // in it.
  closeLogger();
  auto log = readFile(r.home.dataDir() / "tulvo.log").value_or("");
  EXPECT_NE(log.find("PERF: search:vim took"), std::string::npos);
  EXPECT_EQ(log.find("PERF: search: took"), std::string::npos);
}

TEST(AppSearch, HistoryAndBlacklistAreSavedBeforeReturning) {
  AppRig r;
  r.app->addSearchHistory("abc");
  r.app->addSearchHistory("abd");
  r.app->addSearchHistory("abc");
  r.app->addSearchHistory("x");
  // Newest first and without duplicates: adding "abc" again moves it ahead of "abd", and the
  // single letter "x" is not kept.
  EXPECT_EQ(r.app->getSearchHistory(), (std::vector<std::string>{"abc", "abd"}));
  EXPECT_NE(r.settingsFile().find("\"abd\""), std::string::npos);

  const std::string vim = "/usr/share/applications/vim.desktop";
  r.app->blacklistResult(vim);
  // Blacklisting the same path twice stores it once.
  r.app->blacklistResult(vim);
  EXPECT_EQ(r.app->settingsCopy().searchBlacklist, std::vector<std::string>{vim});
  EXPECT_TRUE(r.app->isBlacklisted(vim));
  EXPECT_NE(r.settingsFile().find(vim), std::string::npos);
  EXPECT_FALSE(hasPath(r.app->search("vim"), vim));
  EXPECT_TRUE(hasPath(r.app->search(""), vim));  // the default list is not filtered
  r.app->resetBlacklist();
  EXPECT_FALSE(r.app->isBlacklisted(vim));
  EXPECT_TRUE(hasPath(r.app->search("vim"), vim));
}

TEST(AppSearch, LaunchCountsUsageAndGuardsCommands) {
  AppRig r;
  // Counted before opening, whether or not the entry opens here.
  (void)r.app->launch(Item{"Vim", "", "/usr/share/applications/vim.desktop", "app", "app", "", ""});
  EXPECT_EQ(r.app->settingsCopy().appUsage.at("Vim"), 1);
  auto st = r.app->launch(Item{"x", "", "vol:101", "system", "system", "", ""});
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error(), "invalid volume level");
  // The bundle's volume and Wi-Fi are what the commands reach.
  ASSERT_TRUE(r.app->launch(Item{"x", "", "vol:80", "system", "system", "", ""}));
  EXPECT_EQ(r.fakes.volume->percent, 80);
  ASSERT_TRUE(r.app->launch(Item{"x", "", "wifi:disable", "system", "system", "", ""}));
  EXPECT_FALSE(r.fakes.wifi->on);
  EXPECT_EQ(r.app->getSearchEngines().size(), 0u);  // copied at start-up
}

TEST(AppSearch, RefreshSwapsTheWholeCatalogue) {
  AppRig r;
  std::atomic<bool> stop{false};
  std::thread flipper([&] {
    for (int i = 0; i < 200; ++i) {
      // The two scans share no names, so a result with both Alpha and Beta entries can only come
      // from a half-replaced catalogue.
      if (i % 2) r.fakes.apps->set({{"Alpha One", "/a1", ""}, {"Alpha Two", "/a2", ""}});
      else r.fakes.apps->set({{"Beta One", "/b1", ""}, {"Beta Two", "/b2", ""}});
      r.app->refresh();
    }
    stop = true;
  });
  while (!stop) {
    auto out = r.app->search("");
    int alpha = 0, beta = 0;
    for (const auto& it : out) {
      // The bool adds 1 for a match and 0 otherwise.
      alpha += it.name.starts_with("Alpha");
      beta += it.name.starts_with("Beta");
    }
    // Must stay an EXPECT: an ASSERT would return with the thread still joinable, and destroying
    // it then ends the whole program.
    EXPECT_TRUE(alpha == 0 || beta == 0) << "a search saw a mix of two scans";
  }
  flipper.join();
}

}  // namespace tulvo
