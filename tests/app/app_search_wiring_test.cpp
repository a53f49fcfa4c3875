// Search and Launch through the application object with the real tools behind the dispatcher.
#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <cstdlib>
#include <regex>
#include <set>

#include "app/app.hpp"
#include "core/fileutil.hpp"
#include "core/item_kind.hpp"
#include "os/fake/fake_os.hpp"
#include "search/launch_action.hpp"
#include "support/fake_service.hpp"
#include "support/temp_home.hpp"

namespace tulvo {
namespace {

namespace fs = std::filesystem;

class NullShell : public Shell {
 public:
  void showWindow() override {}
  void hideWindow() override {}
  void setAlwaysOnTop(bool) override {}
  void emitEvent(const std::string&) override {}
  void quit() override {}
};

// Plain HTTP over cpp-httplib, enough to reach a FakeService on 127.0.0.1.
class LoopbackHttp final : public os::HttpClient {
 public:
  Result<os::HttpResponse> send(const os::HttpRequest& req) override {
    ++requests;
    size_t slash = req.url.find('/', req.url.find("://") + 3);
    httplib::Client cli(req.url.substr(0, slash));
    cli.set_connection_timeout(req.timeout);
    auto res = cli.Get(slash == std::string::npos ? "/" : req.url.substr(slash));
    if (!res) return fail("request failed");
    return os::HttpResponse{res->status, {}, res->body};
  }
  std::atomic<int> requests{0};
};

// XDG_DATA_HOME pointed into the temporary home for the recent-files list.
struct DataHome {
  explicit DataHome(const fs::path& dir) {
    if (const char* v = std::getenv("XDG_DATA_HOME")) old = v, had = true;
    fs::create_directories(dir);
    setenv("XDG_DATA_HOME", dir.c_str(), 1);
  }
  ~DataHome() {
    if (had) setenv("XDG_DATA_HOME", old.c_str(), 1);
    else unsetenv("XDG_DATA_HOME");
  }
  std::string old;
  bool had = false;
};

class AppSearchWiring : public test::TempHomeTest {
 protected:
  os::fake::FakeOs fakes;
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();  // 2023-11-14 22:13:20 UTC
  std::shared_ptr<LoopbackHttp> http = std::make_shared<LoopbackHttp>();
  NullShell shell;
  std::unique_ptr<App> app;
  bool offline = false;  // keep the fakes' HTTP client, which answers no request

  void start(Settings s = {}) {
    std::vector<os::AppCandidate> apps;
    for (int i = 1; i <= 8; ++i)
      apps.push_back({"2+2 Tool " + std::to_string(i), "/apps/tool" + std::to_string(i), "1"});
    fakes.apps->set(apps);
    auto os = fakes.os();
    if (!offline) os->http = http;
    app = std::make_unique<App>(os, clock, s, AppOptions{tempHome.dataDir(), "/bin/tulvo", {}});
    app->setExitHandler([](int) {});
    app->startup(&shell);
    app->refresh();
  }
  void TearDown() override {
    if (app) app->forceQuit();
  }
};

TEST_F(AppSearchWiring, ToolQueriesAnswerTheToolsItems) {
  start();
  struct Case {
    const char* query;
    const char* name;      // of the first item
    const char* path;      // of the first item
    const char* category;  // of the first item
    size_t count;
  };
  const Case cases[] = {
      {"2^3^2", "64", "64", "calc", 1},
      {"0^-1", "+Inf", "+Inf", "calc", 1},
      {"10 cup to tsp", "479.999675 tsp", "479.999675", "calc", 1},
      {"tip 50", "15%→7.50  18%→9  20%→10", "15%→7.50  18%→9  20%→10", "calc", 1},
      {"kebab XMLFileReader", "xmlfile-reader", "xmlfile-reader", "calc", 1},
      {"regex \\d+ a1b22c333", "3 match(es)", "", "calc", 4},
      {"ff0000", "#FF0000", "#FF0000", "color", 3},
      {"#ff8800", "#FF8800", "#FF8800", "color", 3},
      {"palette ff0000", "#FF0000", "#FF0000", "color", 10},
      {"md5 abc", "900150983cd24fb0d6963f7d28e17f72", "", "calc", 1},
      {"b64 hello", "aGVsbG8=", "", "calc", 1},
      {"urlencode a b", "a+b", "", "calc", 1},
      {"255 to hex", "0xFF", "", "calc", 1},
      {"count hello world", "2 words, 11 chars, 1 lines", "2 words, 11 chars, 1 lines", "calc", 1},
      {"timer 5m tea", "Timer: 5m", "300|tea", "timer", 1},
      {"remind 10m stretch", "⏰ Remind in 10m: stretch", "remind:600|stretch", "timer", 1},
      {"note buy milk", "Create note: buy milk", "buy milk", "note_create", 1},
      {"time tokyo", "7:13 AM", "", "calc", 1},
      {":smile", "😀  grinning face", "😀", "emoji", 0},
      {"u:arrow", "→  right arrow", "→", "emoji", 0},
  };
  for (const auto& c : cases) {
    auto out = app->search(c.query);
    ASSERT_FALSE(out.empty()) << c.query;
    EXPECT_EQ(out[0].name, c.name) << c.query;
    EXPECT_EQ(out[0].path, c.path) << c.query;
    EXPECT_EQ(out[0].category, c.category) << c.query;
    if (c.count) {
      EXPECT_EQ(out.size(), c.count) << c.query;
    }
  }
  EXPECT_EQ(app->search("time tokyo")[0].desc, "Tokyo · Wed, Nov 15 (UTC+9) · 07:13");
  EXPECT_EQ(app->search("regex \\d+ a1b22c333")[3].name, "333");
}

TEST_F(AppSearchWiring, CalcCardComesBeforeAtMostFiveMatches) {
  start();
  auto out = app->search("2+2");
  ASSERT_EQ(out.size(), 6u);
  EXPECT_EQ(out[0].name, "4");
  EXPECT_EQ(out[0].extra, "Calculator");
  for (size_t i = 1; i < out.size(); ++i) EXPECT_EQ(out[i].category, "app") << i;
}

TEST_F(AppSearchWiring, GeneratedValuesAreFreshAndWellFormed) {
  start();
  auto ids = app->search("uuid");
  ASSERT_EQ(ids.size(), 2u);
  const std::regex v4("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  for (const auto& i : ids) EXPECT_TRUE(std::regex_match(i.path, v4)) << i.path;
  EXPECT_NE(ids[0].path, ids[1].path);

  auto pw = app->search("pass 8");
  ASSERT_EQ(pw.size(), 2u);
  EXPECT_EQ(pw[0].path.size(), 8u);
  EXPECT_EQ(pw[1].path.size(), 8u);
  EXPECT_EQ(pw[1].path.find_first_not_of(
                "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789"),
            std::string::npos);
}

TEST_F(AppSearchWiring, RecentFilesAreAgedByTheAppClock) {
  DataHome data(tempHome.home() / ".local/share");
  fs::path doc = tempHome.home() / "report.txt";
  ASSERT_TRUE(writeFile(doc, "x"));
  std::string xbel =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xbel version=\"1.0\">\n  <bookmark "
      "href=\"file://" +
      doc.string() + "\" added=\"2023-11-14T20:13:20Z\" modified=\"2023-11-14T20:13:20Z\" " +
      "visited=\"2023-11-14T20:13:20Z\">\n  </bookmark>\n</xbel>\n";
  ASSERT_TRUE(writeFile(tempHome.home() / ".local/share/recently-used.xbel", xbel));
  start();
  auto out = app->search("recent");
  ASSERT_EQ(out.size(), 2u);  // the view's item, then the files
  EXPECT_EQ(out[0].path, "recent");
  EXPECT_EQ(out[1].name, "report.txt");
  EXPECT_EQ(out[1].path, doc.string());
  EXPECT_EQ(out[1].desc, "2h ago");
}

TEST_F(AppSearchWiring, CurrencyUsesTheConfiguredServiceAndKeepsItsRates) {
  test::FakeService rates;
  std::atomic<int> hits{0};
  rates.server().Get("/v6/latest/USD", [&](const httplib::Request&, httplib::Response& res) {
    ++hits;
    res.set_content(R"({"result":"success","rates":{"USD":1,"EUR":0.5}})", "application/json");
  });
  rates.start();
  Settings s;
  s.exchangeRateBaseUrl = rates.url();
  start(s);
  auto out = app->search("10 usd to eur");
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].name, "5.0000 EUR");
  EXPECT_EQ(out[0].desc, "10 USD → EUR");
  EXPECT_EQ(out[0].extra, "Currency");
  EXPECT_EQ(app->search("4 eur to usd")[0].name, "8.0000 USD");
  EXPECT_EQ(hits.load(), 1);  // one converter per process: the second search read the cache
}

TEST_F(AppSearchWiring, LaunchReachesClipboardTimersNotesAndSnippets) {
  start();
  ASSERT_TRUE(app->launch(Item{"4", "2+2", "4", "calc", "calc", "", "Calculator"}));
  EXPECT_EQ(fakes.clipboard->contents().text, "4");
  // A copied text that names an existing folder stays text.
  std::string dir = tempHome.home().string();
  ASSERT_TRUE(app->launch(Item{dir, "", dir, "calc", "calc", "", ""}));
  EXPECT_EQ(fakes.clipboard->contents().text, dir);
  EXPECT_FALSE(fakes.clipboard->contents().files.has_value());

  ASSERT_TRUE(app->launch(app->search("timer 5m tea")[0]));
  auto timers = app->getTimers();
  ASSERT_EQ(timers.size(), 1u);
  EXPECT_EQ(timers[0].label, "tea");
  EXPECT_EQ(timers[0].remaining, 300);

  ASSERT_TRUE(app->launch(app->search("remind 10m stretch")[0]));
  ASSERT_EQ(app->getReminders().size(), 1u);
  EXPECT_EQ(app->getReminders()[0].label, "stretch");

  ASSERT_TRUE(app->launch(app->search("note buy milk")[0]));
  auto notes = app->getNotes();
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].content, "buy milk");
  ASSERT_TRUE(app->launch(Item{"buy milk", "", notes[0].id, "note", "note", "", ""}));
  EXPECT_EQ(fakes.clipboard->contents().text, "buy milk");

  ASSERT_TRUE(
      app->launch(Item{"Add snippet", "", "snip_add:sig|Best, Me", "action", "action", "", ""}));
  auto snips = readFile(tempHome.dataDir() / "snippets.json");
  ASSERT_TRUE(snips);
  json stored = json::parse(*snips);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0]["name"], "sig");
  EXPECT_EQ(stored[0]["content"], "Best, Me");
  EXPECT_EQ(stored[0]["keyword"], "sig");
}

// Every category the producers answer is a listed kind, and the path each item carries has its
// kind's form: Launch reads it into an action (or the page acts on it itself).
TEST_F(AppSearchWiring, EveryProducedItemHasAListedKindWhosePathParses) {
  offline = true;
  start();
  app->addSearchHistory("vim");
  ASSERT_TRUE(app->launch(app->search("timer 5m tea")[0]));
  const char* queries[] = {
      "",
      "timer 5m tea",
      "timer",
      "remind 5m x",
      "rem",
      "gif",
      "gif cats",
      "pins",
      "regex /a/ abc",
      "timers",
      "clip",
      "settings",
      ":fire",
      "u:arrow",
      "ip",
      "net",
      "vol 30",
      "mute",
      "wifi on",
      "bt off",
      "dnd",
      "wr London",
      "pass",
      "plugins",
      "o docs",
      "br",
      "speed",
      "count a b",
      "upper abc",
      "uuid",
      "255 to hex",
      "md5 a",
      "urlencode a b",
      "b64 hi",
      "time tokyo",
      "days until dec 31",
      "disk",
      "startup",
      "service ssh",
      "env",
      "port 3000",
      "clean",
      "recent",
      "dns example.com",
      "ping example.com",
      "GET http://127.0.0.1:9/x",
      "palette ff0000",
      "netstat",
      "ss",
      "2+2",
      "tip 50",
      "100 usd to eur",
      "5 km to miles",
      "#ff0000",
      "g cats",
      "search",
      "note buy milk",
      "notes",
      "help",
      "sys",
      "ai hi",
      "ps",
      "win",
      "vim",
      "display",
      "de hello",
  };
  std::vector<std::pair<std::string, std::vector<Item>>> answers;
  for (const char* q : queries) answers.emplace_back(q, app->search(q));
  answers.emplace_back("(weather)", app->fetchWeather("London"));
  answers.emplace_back("(gifs)", app->searchGiphy("cats"));
  std::set<std::string> seen;
  for (const auto& [q, items] : answers)
    for (const auto& it : items) {
      seen.insert(it.category);
      auto kind = findItemKind(it.category);
      ASSERT_TRUE(kind) << q << ": category \"" << it.category << "\" is not a listed kind";
      Activation a = itemKindInfo(*kind).activation;
      if (handledByPage(a) || a == Activation::Inert) continue;
      // Information rows of the timer and window lists carry no path to act on.
      bool infoRow = it.path.empty() && (*kind == ItemKind::Timer || *kind == ItemKind::Window);
      if (infoRow) continue;
      EXPECT_TRUE(search::parseLaunchAction(it)) << q << ": " << it.category << " " << it.path;
    }
  for (const char* c : {"app", "calc", "color", "emoji", "network", "sysinfo", "timer", "system",
                        "web", "action", "hint", "history", "ai", "gif_loading", "note_create",
                        "weather_loading", "weather_error", "gif_error", "screenshot_full"})
    EXPECT_TRUE(seen.contains(c)) << c << " was produced by none of the queries";
}

TEST_F(AppSearchWiring, NoteCreationNeedsTheNoteManager) {
  // Before start-up there is no note manager: "note …" falls through to the free-text search.
  auto os = fakes.os();
  app = std::make_unique<App>(os, clock, Settings{},
                              AppOptions{tempHome.dataDir(), "/bin/tulvo", {}});
  app->setExitHandler([](int) {});
  for (const auto& i : app->search("note buy milk")) EXPECT_NE(i.category, "note_create");
  EXPECT_EQ(app->search("2^3^2")[0].name, "64");  // the pure tools need no start-up
  // Items that need a manager say it is missing rather than answer success.
  const std::pair<Item, const char*> absent[] = {
      {Item{"n", "", "buy milk", "note", "note_create", "", ""}, "notes unavailable"},
      {Item{"t", "", "300|tea", "timer", "timer", "", ""}, "timers unavailable"},
      {Item{"r", "", "remind:60|x", "timer", "timer", "", ""}, "reminders unavailable"},
      {Item{"s", "", "snip_add:a|b", "action", "action", "", ""}, "snippets unavailable"},
  };
  for (const auto& [item, error] : absent) {
    auto st = app->launch(item);
    ASSERT_FALSE(st) << item.path;
    EXPECT_EQ(st.error(), error);
  }
}

}  // namespace
}  // namespace tulvo
