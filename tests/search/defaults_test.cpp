/*
 * Exercises the builders of ready-made item lists: the start list made from search history, the
 * app catalogue, usage counts and system commands, and the timer, process and window lists. The
 * last three read their rows through callbacks in DispatcherTools, which the tests fill in step by
 * step, so some builders are seen with a callback unset and then with data. Order, caps and the
 * texts built from each row are checked.
 */
#include "search/defaults.hpp"

#include <gtest/gtest.h>

namespace tulvo::search {

namespace {
// The sixth field, extra, carries the modification time as text; an empty one stands for an app
// without a known time.
Item app(std::string name, std::string extra) {
  return Item{name, "Application", "/apps/" + name, "app", "app", extra, ""};
}
}  // namespace

TEST(Defaults, FreshInstallShowsNewestAppsThenSystemCommands) {
  std::vector<Item> cat;
  // Times run from 1000 to 1009, so eight places hold App9 down to App2, while App0, App1 and
  // NoTime drop out.
  for (int i = 0; i < 10; ++i)
    cat.push_back(app("App" + std::to_string(i), std::to_string(1000 + i)));
  cat.push_back(app("NoTime", ""));
  auto out = getDefaults({}, cat, {}, [](const std::string& p) { return "icon:" + p; });
  ASSERT_EQ(out.size(), 8u + 11u);
  EXPECT_EQ(out[0].name, "App9");
  EXPECT_EQ(out[7].name, "App2");
  EXPECT_EQ(out[0].extra, "");  // modification time not shown
  EXPECT_EQ(out[0].iconData, "icon:/apps/App9");
  // Index 8 is the first place after the eight apps, where the eleven system commands begin.
  EXPECT_EQ(out[8].name, "Lock Screen");
  EXPECT_EQ(out.back().name, "Empty Downloads");
}

TEST(Defaults, UsageBeatsModTimeAndHistoryIsCut) {
  // By time alone the order would be New, Mid, Old. The counts 3 and 1 put Old and Mid first, and
  // the unused New follows.
  std::vector<Item> cat = {app("Old", "1"), app("New", "999"), app("Mid", "500")};
  std::vector<std::string> history = {"h1", "h2", "h3", "h4", "h5", "h6", "h7"};
  // Seven history entries are cut to five, so the apps start at index 5. A null icon function is
  // accepted.
  auto out = getDefaults(history, cat, {{"Old", 3}, {"Mid", 1}}, nullptr);
  ASSERT_EQ(out.size(), 5u + 3u + 11u);
  EXPECT_EQ(out[0].category, "history");
  EXPECT_EQ(out[0].desc, "Recent search");
  EXPECT_EQ(out[4].path, "h5");
  EXPECT_EQ(out[5].name, "Old");
  EXPECT_EQ(out[6].name, "Mid");
  EXPECT_EQ(out[7].name, "New");
}

TEST(Defaults, TimerList) {
  DispatcherTools t;
  EXPECT_EQ(getTimerItems(t)[0].name, "No active timers");
  // The third value is the time left: 0 gives "Done!", while 90 goes through formatDuration and
  // gives "90s".
  t.timers = [] { return std::vector<TimerRow>{{"timer_1", "tea", 0}, {"timer_2", "eggs", 90}}; };
  t.formatDuration = [](int64_t s) { return std::to_string(s) + "s"; };
  auto out = getTimerItems(t);
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].name, "tea — Done!");
  EXPECT_EQ(out[1].name, "eggs — 90s");
  EXPECT_EQ(out[1].path, "timer_2");
  EXPECT_EQ(out[1].category, "timer");
  // An empty list gets the same kind of placeholder row as an unset callback, with a hint on how
  // to start a timer.
  t.timers = [] { return std::vector<TimerRow>{}; };
  EXPECT_EQ(getTimerItems(t)[0].desc, "Type 'timer 5m' to start a timer");
}

TEST(Defaults, ProcessesAndWindowsAreCapped) {
  DispatcherTools t;
  EXPECT_TRUE(getProcessItems(t, "").empty());
  t.processes = [] {
    std::vector<ProcessRow> rows;
    // Rows arrive smallest first and come back largest first, so a cap of 20 keeps p30 down to
    // p11.
    for (uint32_t i = 1; i <= 30; ++i)
      rows.push_back({i, "p" + std::to_string(i) + ".exe", std::to_string(i) + " MB", i});
    return rows;
  };
  auto all = getProcessItems(t, "");
  ASSERT_EQ(all.size(), 20u);
  EXPECT_EQ(all[0].name, "p30.exe");
  EXPECT_EQ(all[0].desc, "PID 30 — 30 MB");
  EXPECT_EQ(all[0].path, "30");
  EXPECT_EQ(all[19].name, "p11.exe");
  t.searchProcesses = [](const std::vector<ProcessRow>& rows, const std::string& q) {
    std::vector<ProcessRow> out;
    for (const auto& r : rows)
      if (r.name.find(q) != std::string::npos) out.push_back(r);
    return out;
  };
  EXPECT_EQ(getProcessItems(t, "p3").size(), 2u);  // p3 and p30

  t.windows = [] {
    std::vector<WindowRow> rows;
    // The handle becomes the path as decimal text, the form a window launch reads back. Of 40
    // windows the first 15 stay, in the order given.
    for (int i = 0; i < 40; ++i)
      rows.push_back({"w" + std::to_string(i), 1000 + i, 10, 20, 800, 600});
    return rows;
  };
  auto wins = getWindowItems(t);
  ASSERT_EQ(wins.size(), 15u);
  EXPECT_EQ(wins[0].desc, "800x600 at (10,20)");
  EXPECT_EQ(wins[0].path, "1000");
  EXPECT_EQ(wins[0].category, "window");
  // The windows callback is still set here, so the reason for being unavailable must win over the
  // rows.
  t.windowsUnavailable = [] { return std::string("not available on this desktop"); };
  wins = getWindowItems(t);
  ASSERT_EQ(wins.size(), 1u);
  EXPECT_EQ(wins[0].name, "Windows are not available on this desktop");
  EXPECT_EQ(wins[0].category, "notice");  // nothing to copy or focus
}

}  // namespace tulvo::search
