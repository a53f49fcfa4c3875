// Script plugins: real shell scripts written by each test, run through the Linux spawn.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <set>
#include <thread>

#include "core/fileutil.hpp"
#include "core/strutil.hpp"
#include "os/linux/linux_os.hpp"
#include "plugins/script_plugins.hpp"
#include "support/temp_home.hpp"

namespace tulvo::plugins {
namespace {

namespace fs = std::filesystem;

// Gives each test its own data folder and the real Linux spawn, so plugins run as true child
// processes. A test writes its plugin folders with add(), builds a store and calls load() before
// searching; only listing() is used without that call.
class ScriptPluginsTest : public test::TempHomeTest {
 protected:
  fs::path data = tempHome.dataDir();
  std::shared_ptr<os::Spawn> spawn = os::makeLinuxSpawn();

  // A plugin folder whose command is a shell script (run as "the file itself").
  void add(const std::string& folder, const std::string& keyword, const std::string& body,
           const std::string& name = "Demo", const std::string& icon = "code") {
    fs::path dir = data / "plugins" / folder;
    fs::create_directories(dir);
    json m = {{"name", name},
              {"description", "does things"},
              {"keyword", keyword},
              {"icon", icon},
              {"command", "run.sh"}};
    // A failed ASSERT here ends only add(), not the test that called it. The script below needs
    // mode 0755 because it is started directly as a program.
    ASSERT_TRUE(writeFile(dir / "plugin.json", m.dump()).has_value());
    ASSERT_TRUE(writeFile(dir / "run.sh", "#!/bin/sh\n" + body + "\n", 0755).has_value());
  }
  ScriptPlugins store(ScriptPlugins::Limits l = {}) { return ScriptPlugins(data, spawn, l); }
};

TEST_F(ScriptPluginsTest, KeywordSelectsWithoutCaseAndPassesTheValueAsTyped) {
  // Mode and value arrive as arguments and in the environment; the plugin runs in its folder.
  add("gh", "GH",
      R"SH(printf '%s|%s|%s|%s|%s' "$1" "$2" "$TULVO_ACTION" "$TULVO_QUERY" "$(basename "$PWD")")SH");
  auto s = store();
  ASSERT_EQ(s.load(), 1u);
  // Each expected name is the script's five printed fields: first argument, second argument,
  // TULVO_ACTION, TULVO_QUERY and folder name. For `GH Issues 42` the keyword is cut off and
  // `Issues 42` shows up both as argument and in the environment. The output is plain text, so it
  // becomes the name of a single row.
  const std::pair<std::string, std::string> cases[] = {
      {"gh", "search||search||gh"},
      {"Gh", "search||search||gh"},
      {"GH", "search||search||gh"},
      {"GH Issues 42", "search|Issues 42|search|Issues 42|gh"},
      {"gh   spaced out  ", "search|spaced out|search|spaced out|gh"},
  };
  for (const auto& [query, shown] : cases) {
    auto items = s.search(query);
    ASSERT_EQ(items.size(), 1u) << query;
    EXPECT_EQ(items[0].name, shown) << query;
    EXPECT_EQ(items[0].category, "calc") << query;
  }
  // The keyword must match as a whole word: neither a longer word nor its first letter selects the
  // plugin.
  EXPECT_TRUE(s.search("ghx").empty());
  EXPECT_TRUE(s.search("g").empty());
}

TEST_F(ScriptPluginsTest, FirstFolderInNameOrderOwnsAKeyword) {
  add("b", "kw", "echo from b");
  add("a", "kw", "echo from a");
  fs::create_directories(data / "plugins" / "c-no-manifest");
  ASSERT_TRUE(writeFile(data / "plugins" / "stray.json", "{}").has_value());
  auto s = store();
  // Both plugins count as loaded although they share a keyword; the folder without a manifest and
  // the stray file do not. `b` was written first, so it is the name order that lets `a` answer.
  ASSERT_EQ(s.load(), 2u);
  EXPECT_EQ(s.loaded()->at(0).dir.filename(), "a");
  auto items = s.search("kw");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].name, "from a");
  EXPECT_EQ(s.runAction("KW", "x"), "from a");
}

TEST_F(ScriptPluginsTest, ActionGetsTheWholeValueAndAnswersTrimmedOutput) {
  add("p", "kw", R"(printf '  %s:%s:%s  \n' "$1" "$2" "$TULVO_ACTION"; echo noise >&2; exit 3)");
  auto s = store();
  s.load();
  // The script prints mode, value and TULVO_ACTION joined by colons, so the middle `a:b:c` shows
  // that a value holding colons arrives unsplit.
  EXPECT_EQ(s.runAction("kw", "a:b:c"), "action:a:b:c:action")
      << "stderr dropped, exit status ignored";
  EXPECT_EQ(s.runAction("other", "a"), "");
}

TEST_F(ScriptPluginsTest, EmptyOutputAndUnstartableRunnersAnswerNothing) {
  add("empty", "e", "printf '  \\n'");
  add("list", "l", "echo '[]'");
  fs::create_directories(data / "plugins" / "gone");
  // A manifest with just a keyword and a command is enough to load, even if the command does not
  // exist. The missing file only shows when the plugin is run, which is why load() below still
  // counts three.
  ASSERT_TRUE(
      writeFile(data / "plugins" / "gone" / "plugin.json", R"({"keyword":"g","command":"missing"})")
          .has_value());
  auto s = store();
  ASSERT_EQ(s.load(), 3u);
  EXPECT_TRUE(s.search("e").empty());
  EXPECT_TRUE(s.search("l").empty());
  EXPECT_TRUE(s.search("g x").empty());
  EXPECT_EQ(s.runAction("g", "x"), "");
}

// Tells whether a process has ended, counting a zombie as ended since it only waits to be reaped.
// Signal 0 delivers nothing and just tests that the pid exists. In /proc stat text such as `12
// (sleep) Z 1` the state letter sits two places after the closing bracket; the last bracket is
// used because a program name may contain brackets itself. If the process vanishes between the two
// steps the line is empty and the answer is false, so callers ask again.
bool processGone(pid_t pid) {
  if (kill(pid, 0) != 0) return true;
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  auto close = line.rfind(')');
  return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
}

TEST_F(ScriptPluginsTest, SearchPastItsLimitIsKilledAndSaysSo) {
  // The sleeping child is killed with the script: nothing of the run outlives the time-out.
  add("slow", "zz", "sleep 30 & echo $! > child.pid; wait", "Sleepy");
  // Only the search limit is replaced. It has to leave the shell enough time to write child.pid,
  // which the test reads afterwards.
  auto s = store({.search = std::chrono::milliseconds(1500)});
  s.load();
  auto items = s.search("zz now");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0], (Item{"Plugin timeout", "Sleepy took too long", "", "system", "calc"}));
  auto pidText = readFile(data / "plugins" / "slow" / "child.pid");
  ASSERT_TRUE(pidText.has_value()) << "the script ran until it was stopped";
  pid_t child = std::stoi(*pidText);
  bool gone = false;
  // Polling stops after 20 seconds, well before `sleep 30` would end by itself, so a child that
  // merely ran out cannot pass for a killed one.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!(gone = processGone(child)) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(gone) << "pid " << child;
}

// A command must be a file inside the plugin's folder: a path out of it, or a link that leads
// out, is never run.
TEST_F(ScriptPluginsTest, CommandsOutsideTheFolderNeverRun) {
  fs::path outside = tempHome.home() / "outside.sh", ran = tempHome.home() / "ran";
  ASSERT_TRUE(
      writeFile(outside, "#!/bin/sh\necho yes > '" + ran.string() + "'\necho '[]'\n", 0755));
  // Three ways out of the folder: climbing with `..`, a link inside that points outside, and an
  // absolute path.
  for (const char* command : {"../../outside.sh", "link.sh", "/bin/echo"}) {
    fs::path dir = data / "plugins" / "p";
    fs::remove_all(dir);
    fs::create_directories(dir);
    fs::create_symlink(outside, dir / "link.sh");
    json m = {{"name", "P"}, {"keyword", "p"}, {"command", command}};
    ASSERT_TRUE(writeFile(dir / "plugin.json", m.dump()));
    auto s = store();
    s.load();
    EXPECT_TRUE(s.search("p x").empty()) << command;
    EXPECT_EQ(s.runAction("p", "x"), "") << command;
    // The outside script creates this file when it runs, so its absence proves more than an empty
    // answer does. For /bin/echo the file can never appear; there the empty answers above are the
    // check.
    EXPECT_FALSE(fs::exists(ran)) << command;
  }
  // A link that stays inside the folder is fine.
  add("inner", "in", "echo inner");
  // The command name run.sh becomes a relative link to real.sh in the same folder, so it resolves
  // to a file that is still inside.
  fs::rename(data / "plugins" / "inner" / "run.sh", data / "plugins" / "inner" / "real.sh");
  fs::create_symlink("real.sh", data / "plugins" / "inner" / "run.sh");
  auto s = store();
  s.load();
  EXPECT_EQ(s.runAction("in", ""), "inner");
}

TEST_F(ScriptPluginsTest, ActionHasAGenerousLimit) {
  add("hang", "h", "if [ \"$1\" = action ]; then sleep 10; fi; echo done");
  // The values are the search limit, then the action limit. The action would sleep 10 seconds and
  // then print `done`, so an empty answer after 300 ms shows it was cut off.
  auto s = store({kSearchLimit, std::chrono::milliseconds(300)});
  s.load();
  EXPECT_EQ(kActionLimit, std::chrono::seconds(60));
  EXPECT_EQ(s.runAction("h", "x"), "") << "a hung action copies nothing";
}

// A child that left the run's session and group (setsid) is found and killed at the time-out.
TEST_F(ScriptPluginsTest, TimeOutKillsDescendantsThatLeftTheSession) {
  // The first sleeper is a background child of the script in a new session. The second is started
  // from a subshell that exits at once, so its parent is gone as well. `exec` keeps the pid, which
  // makes the number written by `$$` that of the sleep itself.
  add("escape", "esc",
      "setsid sh -c 'echo $$ > sid.pid; exec sleep 30' & "
      "(setsid sh -c 'echo $$ > far.pid; exec sleep 30' &) ; sleep 30");
  auto s = store({std::chrono::milliseconds(1500), kActionLimit});
  s.load();
  auto items = s.search("esc");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].name, "Plugin timeout");
  for (const char* file : {"sid.pid", "far.pid"}) {
    auto pidText = readFile(data / "plugins" / "escape" / file);
    ASSERT_TRUE(pidText.has_value()) << file;
    pid_t child = std::stoi(*pidText);
    bool gone = false;
    // 250 tries of 20 ms give each process about 5 seconds to go, so both waits end before the
    // 30-second sleeps would.
    for (int i = 0; i < 250 && !(gone = processGone(child)); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(gone) << file << " pid " << child;
  }
}

// Hanging actions run on their own bounded runners: starting one never waits for it, the ones
// past the bound are refused at once, and each hung run ends as timed out.
TEST_F(ScriptPluginsTest, HangingActionsNeverHoldTheCaller) {
  add("hang", "h", "if [ \"$1\" = action ]; then sleep 30; fi; echo '[]'");
  auto s = store({kSearchLimit, std::chrono::milliseconds(1500)});
  s.load();
  std::mutex mu;
  std::condition_variable cv;
  int timedOut = 0, started = 0;
  auto t0 = std::chrono::steady_clock::now();
  // 20 attempts must be at least kActionRunners, or the count below could not reach the bound.
  // Each accepted start adds 1 and each refused one adds 0. The callback changes `timedOut` under
  // `mu` because it shares that count with the waiting test.
  for (int i = 0; i < 20; ++i)
    started += s.startAction("h", "x", [&](const ActionOutcome& o) {
      std::lock_guard lk(mu);
      timedOut += o.timedOut && o.found && o.text.empty();
      cv.notify_all();
    });
  // One hung run lasts 1.5 seconds, so if any start waited for its run the loop would go over this
  // second.
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));
  EXPECT_EQ(started, kActionRunners);
  EXPECT_EQ(s.runAction("h", "y"), "") << "refused while every runner is busy";
  EXPECT_FALSE(s.startAction("nobody", "x", nullptr));
  // The wait also keeps the locals alive that the callbacks hold by reference: it succeeds once
  // every accepted run has reported its time-out.
  std::unique_lock lk(mu);
  EXPECT_TRUE(cv.wait_for(lk, std::chrono::seconds(30), [&] { return timedOut == started; }));
}

TEST(ScriptPluginOutput, BoundsRowsAndTheirSizes) {
  LoadedPlugin p{{"N", "", "kw", "i", "", "", "run"}, "/x"};
  json rows = json::array();
  for (int i = 0; i < 300; ++i) rows.push_back({{"name", "r"}, {"desc", ""}, {"path", "p"}});
  EXPECT_EQ(outputItems(p, rows.dump()).size(), kMaxPluginRows);
  // The two limits act differently: the 16 MiB name is cut to kMaxRowText and its row stays, while
  // a path one byte over kMaxRowPath drops the whole row. Hence one item is left of two.
  json big = json::array({{{"name", std::string(16 << 20, 'n')}, {"path", "a"}},
                          {{"name", "long path"}, {"path", std::string(kMaxRowPath + 1, 'p')}}});
  auto items = outputItems(p, big.dump());
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].name.size(), kMaxRowText);
  // Plain-text output is bounded too: of 200000 bytes the row's path keeps the first 65536.
  EXPECT_EQ(outputItems(p, std::string(200000, 'x'))[0].path.size(), 65536u);
}

TEST(ScriptPluginOutput, ResultsAndPlainText) {
  LoadedPlugin p{{"Demo", "", "kw", "code", "", "", "run"}, "/p"};
  struct Case {
    const char* out;
    std::vector<Item> items;
  };
  // A copyable row keeps its path and gets category `calc`; any other row gets category `plugin`
  // and a path of the form `plugin:keyword:path`, so `a:b` becomes `plugin:kw:a:b`. Output that is
  // not a list of objects with text names is shown whole as one trimmed, copyable row with the
  // plugin's name as description. That covers a lone object, `[1, 2]` and a numeric name.
  const Case cases[] = {
      {"[]", {}},
      {"", {}},
      {" \n\t", {}},
      {R"([{"name":"x","desc":"y","path":"z","copyable":true}])",
       {{"x", "y", "z", "code", "calc"}}},
      {R"([{"name":"x","desc":"y","path":"z","copyable":false}])",
       {{"x", "y", "plugin:kw:z", "code", "plugin"}}},
      {R"([{"name":"x","path":"a:b","icon":"web"},{"name":"w","copyable":true}])",
       {{"x", "", "plugin:kw:a:b", "web", "plugin"}, {"w", "", "", "code", "calc"}}},
      {"{\"name\":\"x\"}\n", {{R"({"name":"x"})", "Demo", R"({"name":"x"})", "code", "calc"}}},
      {"[1, 2]", {{"[1, 2]", "Demo", "[1, 2]", "code", "calc"}}},
      {R"([{"name":5}])", {{R"([{"name":5}])", "Demo", R"([{"name":5}])", "code", "calc"}}},
      {"  line one\nline two  \n",
       {{"line one\nline two", "Demo", "line one\nline two", "code", "calc"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(outputItems(p, c.out), c.items) << c.out;
}

TEST_F(ScriptPluginsTest, AnIconFileBecomesItsPictureAndAnythingElseStaysText) {
  // Only the first 8 bytes are real PNG data, so the accepted case shows that the picture is not
  // decoded here.
  const std::string png = std::string("\x89PNG\r\n\x1a\n", 8) + "rest of a picture";
  fs::path dir = data / "plugins" / "pic";
  fs::create_directories(dir / "img");
  ASSERT_TRUE(writeFile(dir / "img" / "icon.png", png).has_value());
  ASSERT_TRUE(writeFile(dir / "fake.png", "<svg onload=alert(1)>").has_value());
  // The signature is right, but the added kMaxIconBytes push the file over the size limit.
  ASSERT_TRUE(writeFile(dir / "big.png", png + std::string(kMaxIconBytes, 'x')).has_value());
  ASSERT_TRUE(writeFile(data / "outside.png", png).has_value());
  fs::create_symlink(data / "outside.png", dir / "link.png");
  struct Case {
    std::string icon;
    bool picture;
  } cases[] = {
      {"img/icon.png", true},
      {"IMG/../img/icon.png", false},
      {"🔧", false},
      {"code", false},
      {"fake.png", false},
      {"big.png", false},
      {"link.png", false},
      {"../outside.png", false},
      {(data / "outside.png").string(), false},
  };
  // A refused icon gives an empty string. `IMG/../img/icon.png` is refused too, although folding
  // the `..` would lead to the accepted file.
  for (const auto& c : cases)
    EXPECT_EQ(iconImage(dir, c.icon), c.picture ? base64Encode(png) : "") << c.icon;

  // A loaded plugin's rows carry the picture where they show the manifest's icon.
  add("pic", "pic", R"(echo '[{"name":"a","path":"1"},{"name":"b","path":"2","icon":"web"}]')",
      "Pic", "img/icon.png");
  auto s = store();
  s.load();
  auto items = s.search("pic");
  ASSERT_EQ(items.size(), 2u);
  // The first row names no icon, so it takes the manifest's picture; the second brings `web` and
  // gets no picture data.
  EXPECT_EQ(items[0].iconData, base64Encode(png));
  EXPECT_EQ(items[1].iconData, "") << "a row's own icon is its own";
}

TEST(ScriptPluginManifest, RequiresKeywordAndCommandAsText) {
  auto m = parseManifest(R"({"name":"N","keyword":"k","command":"c","author":"me","extra":[1]})");
  ASSERT_TRUE(m);
  EXPECT_EQ(m->name, "N");
  EXPECT_EQ(m->author, "me");
  // Refused are a missing or empty required field, a name that is not text, JSON that is not an
  // object, and text that is not JSON. An unknown field such as `extra` above is no reason to
  // refuse.
  for (const char* bad :
       {R"({"keyword":"k"})", R"({"command":"c"})", R"({"keyword":"","command":"c"})",
        R"({"keyword":"k","command":"c","name":3})", R"(["keyword"])", "not json", ""})
    EXPECT_FALSE(parseManifest(bad)) << bad;
}

TEST(ScriptPluginCommand, RunnerByExtension) {
  auto onPath = [](std::set<std::string> names) {
    return [names](const std::string& n) {
      return names.contains(n) ? "/usr/bin/" + n : std::string();
    };
  };
  auto line = [](const std::string& command, const ProgramFinder& find) {
    LoadedPlugin p{{"", "", "k", "", "", "", command}, "/pl/x"};
    return commandLine(p, "search", "v w", find);
  };
  using V = std::vector<std::string>;
  auto all = onPath({"node", "python", "PowerShell"});
  // The extension is matched without case, and the runner goes into the command line by name, not
  // by the path the finder returned.
  EXPECT_EQ(line("a.JS", all), (V{"node", "/pl/x/a.JS", "search", "v w"}));
  EXPECT_EQ(line("a.py", all), (V{"python", "/pl/x/a.py", "search", "v w"}));
  // `python` is preferred and python3 taken only if it is the one found; with neither, `python` is
  // still used.
  EXPECT_EQ(line("a.py", onPath({"python3"})), (V{"python3", "/pl/x/a.py", "search", "v w"}));
  EXPECT_EQ(line("a.py", onPath({})), (V{"python", "/pl/x/a.py", "search", "v w"}))
      << "fails to start";
  EXPECT_EQ(line("a.cmd", all), (V{"cmd", "/C", "/pl/x/a.cmd", "search", "v w"}));
  EXPECT_EQ(line("a.bat", all), (V{"cmd", "/C", "/pl/x/a.bat", "search", "v w"}));
  // Here the typed value `v w` is left off the command line and the word `env` takes its place.
  EXPECT_EQ(line("a.ps1", all), (V{"PowerShell", "-NoProfile", "-ExecutionPolicy", "Bypass",
                                   "-File", "/pl/x/a.ps1", "search", "env"}));
  EXPECT_EQ(line("a.ps1", onPath({"pwsh"}))[0], "pwsh");
  EXPECT_EQ(line("bin/tool", all), (V{"/pl/x/bin/tool", "search", "v w"}));
  EXPECT_EQ(line("v1.2/tool", all), (V{"/pl/x/v1.2/tool", "search", "v w"}))
      << "a dot in a folder is no extension";
}

TEST_F(ScriptPluginsTest, ListingReloadsAndNamesEachPlugin) {
  // No load() call: listing() reads the folder itself, so the plugin added further down shows up
  // on the next call. The folder row comes first both times, and the `No plugins installed` row
  // gives way to the plugin.
  auto s = store();
  auto none = s.listing();
  ASSERT_EQ(none.size(), 2u);
  EXPECT_EQ(none[0], (Item{"📂 Open Plugins Folder", "Add or edit plugins", "plugins_folder",
                           "system", "action"}));
  EXPECT_EQ(none[1], (Item{"No plugins installed", "Add a folder to ~/tulvo/plugins/", "", "system",
                           "calc"}));
  add("one", "kw", "echo hi", "Hello", "🔔");
  auto some = s.listing();
  ASSERT_EQ(some.size(), 2u);
  EXPECT_EQ(some[1], (Item{"🔔 Hello", "Keyword: kw — does things", "", "system", "calc"}));
}

TEST_F(ScriptPluginsTest, SearchesDuringReloadsSeeAWholeList) {
  for (int i = 0; i < 5; ++i)
    add("p" + std::to_string(i), "k" + std::to_string(i), "echo " + std::to_string(i));
  auto s = store();
  s.load();
  std::atomic<bool> stop{false};
  std::thread reloader([&] {
    while (!stop) s.load();
  });
  // Every search must find its plugin while the other thread keeps reloading. If load() emptied
  // the visible list before filling it again, some search could come back with no rows.
  for (int i = 0; i < 20; ++i) {
    auto items = s.search("k" + std::to_string(i % 5));
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].name, std::to_string(i % 5));
  }
  // The flag must be set before join(), or the loop would never end, and the thread must be joined
  // before `s`, which it uses by reference, goes away.
  stop = true;
  reloader.join();
}

}  // namespace
}  // namespace tulvo::plugins
