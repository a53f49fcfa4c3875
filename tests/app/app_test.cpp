#include "app/app.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "core/fileutil.hpp"
#include "core/logger.hpp"
#include "core/version.hpp"
#include "os/fake/fake_os.hpp"
#include "os/linux/linux_os.hpp"
#include "support/temp_home.hpp"

namespace tulvo {
namespace {

namespace fs = std::filesystem;

class RecordingShell : public Shell {
 public:
  void showWindow() override { shows++; }
  void hideWindow() override { hides++; }
  void setAlwaysOnTop(bool on) override { onTop = on; }
  // Events come from start-up and from the file index's thread at once.
  void emitEvent(const std::string& name) override {
    std::lock_guard lk(mu);
    events.push_back(name);
  }
  std::vector<std::string> seen() {
    std::lock_guard lk(mu);
    return events;
  }
  void quit() override { quits++; }
  std::atomic<int> shows{0}, hides{0}, quits{0};
  bool onTop = false;
  std::mutex mu;
  std::vector<std::string> events;
};

class AppTest : public test::TempHomeTest {
 protected:
  os::fake::FakeOs fakes;
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  fs::path dir = tempHome.dataDir();
  RecordingShell shell;
  // -1 means the exit handler has not run, which keeps it apart from the 0 of a normal exit.
  int exitCode = -1;

  // Takes the settings as given and does not read the folder, so a test that plays a restart must
  // pass savedSettings(). It leaves startup to the caller.
  std::unique_ptr<App> makeApp(Settings s = {}) {
    auto app = std::make_unique<App>(fakes.os(), clock, s, AppOptions{dir, "/opt/tulvo/tulvo", {}});
    app->setExitHandler([this](int c) { exitCode = c; });
    return app;
  }
  // Opens a new store for each call, so the result comes from the file and not from a running App.
  Settings savedSettings() {
    SettingsStore st(dir, *fakes.drives, *fakes.secrets);
    return st.load();
  }
};

TEST_F(AppTest, ToggleTwiceReturnsToFirstStateAndQuitOnlyHides) {
  auto app = makeApp();
  app->startup(&shell);
  EXPECT_TRUE(app->visible());
  app->toggleWindow();
  EXPECT_FALSE(app->visible());
  app->toggleWindow();
  EXPECT_TRUE(app->visible());
  EXPECT_TRUE(shell.onTop);
  // quit hides the window and leaves the process alone: neither the shell's quit nor the exit
  // handler may run. Ending the App is the job of forceQuit.
  app->quit();
  EXPECT_FALSE(app->visible());
  EXPECT_EQ(shell.quits, 0);
  EXPECT_EQ(exitCode, -1);
}

// A shell that knows whether its window is on screen, which the user may change behind the
// application's back (closing the fallback browser's window).
class WindowShell : public RecordingShell {
 public:
  void showWindow() override {
    RecordingShell::showWindow();
    shown = true;
  }
  void hideWindow() override {
    RecordingShell::hideWindow();
    shown = false;
  }
  std::optional<bool> windowShown() override { return shown.load(); }
  std::atomic<bool> shown{false};
};

TEST_F(AppTest, ToggleGoesByWhatTheWindowReallyShows) {
  WindowShell win;  // outlives the application, whose threads may still emit events into it
  auto app = makeApp();
  app->startup(&win);
  app->showWindow();
  win.shown = false;  // closed by the user, not through the application
  app->toggleWindow();
  EXPECT_TRUE(win.shown) << "the first toggle shows it again";
  EXPECT_EQ(win.shows, 2);
  EXPECT_EQ(win.hides, 0);
  app->toggleWindow();
  EXPECT_FALSE(win.shown);
  win.shown = true;  // shown by another way (a deep link)
  app->toggleWindow();
  EXPECT_FALSE(win.shown);
  EXPECT_EQ(win.hides, 2);
}

TEST_F(AppTest, StartOnLoginStartsHiddenAndRegistersAutostart) {
  Settings s;
  s.startOnLogin = true;
  auto app = makeApp(s);
  app->startup(&shell);
  EXPECT_FALSE(app->visible());
  EXPECT_EQ(fakes.autostart->path(), "/opt/tulvo/tulvo");
  // Between them, startup and domReady must hide the window exactly once.
  app->domReady(&shell);
  EXPECT_EQ(shell.hides, 1);
  s.startOnLogin = false;
  // Saving the settings has to apply the change as well: the autostart entry goes away without a
  // restart.
  ASSERT_TRUE(app->saveSettings(s));
  EXPECT_FALSE(fakes.autostart->isEnabled());
}

// The entry's folder cannot be made (a file is in its way): the change is saved, the caller is
// told start on login did not take, and the log says why.
TEST_F(AppTest, StartOnLoginThatCannotBeWrittenIsAnErrorAndLogged) {
  fs::path blocker = tempHome.home() / "blocker";
  ASSERT_TRUE(writeFile(blocker, "x"));
  auto o = fakes.os();
  o->autostart = os::makeXdgAutostart(blocker / "autostart");
  App app(o, clock, {}, AppOptions{dir, "/opt/tulvo/tulvo", {}});
  app.startup(&shell);
  Settings s;
  s.startOnLogin = true;
  auto saved = app.saveSettings(s);
  ASSERT_FALSE(saved);
  EXPECT_NE(saved.error().find("start on login"), std::string::npos) << saved.error();
  EXPECT_TRUE(savedSettings().startOnLogin);
  auto updated = app.updateSettings({json{{"startOnLogin", false}}});
  EXPECT_TRUE(updated) << "removing an entry that is not there succeeds";
  updated = app.updateSettings({json{{"startOnLogin", true}}});
  ASSERT_FALSE(updated);
  EXPECT_NE(updated.error().find("start on login"), std::string::npos) << updated.error();
  app.forceQuit();
  EXPECT_NE(readFile(dir / "tulvo.log").value_or("").find("ERROR: start on login:"),
            std::string::npos);
}

TEST_F(AppTest, QuickActionsDedupeByPathAndPersist) {
  auto app = makeApp();
  app->addQuickAction("A", "i", "app", "/a", "");
  // Has the same path as the first action, so it is dropped and the name stays A. With B that
  // leaves two actions.
  app->addQuickAction("A2", "i", "app", "/a", "");
  app->addQuickAction("B", "i", "clip_pin", "/b", "data");
  app.reset();  // drains the background saves
  app = makeApp(savedSettings());
  auto qa = app->getQuickActions();
  ASSERT_EQ(qa.size(), 2u);
  EXPECT_EQ(qa[0].name, "A");
  EXPECT_EQ(qa[1].iconData, "data");
  // An unknown path removes nothing.
  app->removeQuickAction("/none");
  EXPECT_EQ(app->getQuickActions().size(), 2u);
  app->removeQuickAction("/a");
  ASSERT_EQ(app->getQuickActions().size(), 1u);
  EXPECT_FALSE(app->isOnboardingDone());
  app->completeOnboarding();
  EXPECT_TRUE(app->isOnboardingDone());
  app.reset();
  Settings saved = savedSettings();
  EXPECT_TRUE(saved.onboardingDone);
  EXPECT_EQ(saved.quickActions.size(), 1u);
}

TEST_F(AppTest, FaultInStartupIsLoggedAndLaterStepsSkipped) {
  Settings s;
  s.startOnLogin = true;
  auto app = makeApp(s);
  // The error raised in step 13 must stay inside startup. Autostart is step 14, so its missing
  // registration shows that the later steps were skipped.
  app->setStartupFaultStep(13);
  app->startup(&shell);
  EXPECT_FALSE(fakes.autostart->isEnabled()) << "step 14 must not run";
  // The App stays usable after a broken start: methods whose parts were not set up answer a
  // message or an empty list.
  EXPECT_EQ(app->reindexFiles(), "File indexer not initialized");
  EXPECT_TRUE(app->searchFiles("x").empty());
  EXPECT_TRUE(app->getTimers().empty());
  // The log is closed first so that the file is complete when it is read.
  closeLogger();
  auto log = readFile(dir / "tulvo.log");
  ASSERT_TRUE(log);
  EXPECT_NE(log->find("ERROR: PANIC in startup: injected fault in step 13"), std::string::npos);
}

// The shells' start-up: calls are answered while a step runs, managers not made yet answer
// their empty values, and the page hears "results-changed" as the steps go.
TEST_F(AppTest, BackgroundStartupAnswersWhileAStepRuns) {
  std::mutex mu;
  std::condition_variable cv;
  bool held = false, go = false;
  auto app = makeApp();
  app->setStartupHold(7, [&] {
    std::unique_lock lk(mu);
    held = true;
    cv.notify_all();
    cv.wait(lk, [&] { return go; });
  });
  app->startupInBackground(&shell);
  {
    std::unique_lock lk(mu);
    ASSERT_TRUE(cv.wait_for(lk, std::chrono::seconds(60), [&] { return held; }));
  }
  EXPECT_EQ(app->methodTable().call("GetVersion", json::array()), json(kVersion));
  EXPECT_TRUE(app->getTimers().empty());
  auto none = app->startTimer(60, "tea");
  ASSERT_TRUE(none);
  EXPECT_FALSE(none->has_value()) << "no timer manager before step 7";
  {
    std::lock_guard lk(mu);
    go = true;
  }
  cv.notify_all();
  app->waitForStartup();
  auto started = app->startTimer(60, "tea");
  ASSERT_TRUE(started && started->has_value());
  EXPECT_EQ(app->getTimers().size(), 1u);
  auto events = shell.seen();
  EXPECT_NE(std::find(events.begin(), events.end(), "results-changed"), events.end());
}

TEST_F(AppTest, ForceQuitSavesStopsAndRunsOnce) {
  auto app = makeApp();
  app->startup(&shell);
  app->addSearchHistory("x");
  app->forceQuit();
  // The second call must do nothing, so the shell still counts one quit.
  app->forceQuit();
  EXPECT_EQ(exitCode, 0);
  EXPECT_EQ(shell.quits, 1);
  EXPECT_TRUE(fs::exists(dir / "settings.json"));
  auto log = readFile(dir / "tulvo.log");
  // The uptime is 0s because the test does not move the fake clock.
  EXPECT_NE(log->find("=== Tulvo stopped (uptime 0s) ==="), std::string::npos);
}

TEST_F(AppTest, AvailableDrivesCarryLabels) {
  fakes.drives->drives_ = {{"/", ""}, {"/mnt/usb", "Backup"}};
  auto app = makeApp();
  // A drive without a label is listed by its path alone, with no empty brackets.
  EXPECT_EQ(app->getAvailableDrives(), (std::vector<std::string>{"/", "/mnt/usb (Backup)"}));
}

// A plausible value of the declared TypeScript type, for calling every method blind.
json sampleArg(const std::string& ts) {
  if (ts == "string") return "x";
  if (ts == "number") return 1;
  if (ts == "boolean") return false;
  if (ts == "Item") return json{{"name", "n"}, {"path", "p"}, {"category", "app"}};
  // The table refuses an empty object as settings because version is missing, so the blind run
  // cannot reset the settings through SaveSettings.
  if (ts == "Settings") return json::object();
  // Any other type gets null, which a method may refuse as long as it gives an error text.
  return nullptr;
}

TEST_F(AppTest, EveryTableMethodAnswersBeforeAndAfterStartup) {
  auto app = makeApp();
  const auto& table = app->methodTable();
  // A lower bound, so adding methods does not break the test while losing some does.
  EXPECT_GE(table.methods().size(), 122u);
  // Phase 0 calls every method on an App that has not started, phase 1 repeats them after startup.
  for (int phase = 0; phase < 2; ++phase) {
    if (phase == 1) app->startup(&shell);
    for (const auto& m : table.methods()) {
      // It would shut the App down, and the methods after it in the table would run on a stopped
      // App.
      if (m.name == "ForceQuit") continue;
      SCOPED_TRACE(m.name);
      json args = json::array();
      for (const auto& t : m.argTypes) args.push_back(sampleArg(t));
      auto r = table.call(m.name, args);  // must answer, value or error text
      if (!r) {
        EXPECT_FALSE(r.error().empty());
      }
    }
  }
}

// The page's language, sent with Search, is the language of its later calls: a launch that fails
// because a program is missing says so in it, and the system's text goes to the log.
TEST_F(AppTest, PageLanguageCarriesToLaunchErrors) {
  auto app = makeApp();
  app->startup(&shell);
  auto found = app->callFromPage("p", "Search", json::array({"task manager", "de"}));
  ASSERT_TRUE(found) << found.error();
  ASSERT_FALSE(found->empty());
  EXPECT_EQ((*found)[0]["name"], "Task-Manager");
  fakes.spawn->setFailure("start taskmgr.exe: No such file or directory");
  json item = (*found)[0];
  auto launched = app->callFromPage("p", "Launch", json::array({item}));
  ASSERT_FALSE(launched);
  EXPECT_EQ(launched.error(), "taskmgr.exe ist nicht installiert");
  EXPECT_NE(readFile(dir / "tulvo.log").value_or("").find("No such file or directory"),
            std::string::npos);
  // A script's Search (no language) answers in English and leaves the page's language be.
  auto english = app->callFromPage("", "Search", json::array({"task manager"}));
  ASSERT_TRUE(english);
  EXPECT_EQ((*english)[0]["name"], "Task Manager");
  EXPECT_EQ(app->pageLang(), i18n::Lang::de);
}

TEST_F(AppTest, TableRejectsBadCallsWithClearErrors) {
  auto app = makeApp();
  const auto& t = app->methodTable();
  struct Case {
    std::string method;
    json args;
    std::string error;
  } cases[] = {
      {"NoSuchMethod", json::array(), "unknown method: NoSuchMethod"},
      {"GetVersion", json::array({1}), "GetVersion: expected 0 argument(s), got 1"},
      {"Search", json::object(), "Search: arguments must be a list"},
      {"Search", json::array({5}), "argument 1: expected a string"},
      {"StartTimer", json::array({"5", "tea"}), "argument 1: expected an integer"},
      {"StartTimer", json::array({1.5, "tea"}), "argument 1: expected an integer"},
      {"StartTimer", json::array({1e30, "tea"}), "argument 1: expected an integer"},
      {"SaveSettings", json::array({json{{"version", "1"}}}),
       "argument 1: settings: version: expected an integer"},
      {"Launch", json::array({json{{"name", 1}}}), "argument 1: item: name: expected a string"},
      // An object that is not the record would otherwise launch nothing or reset every setting.
      {"Launch", json::array({json::object()}), "argument 1: item: missing \"name\""},
      {"Launch",
       json::array({json{{"name", "a"}, {"desc", ""}, {"icon", ""}, {"category", "app"}}}),
       "argument 1: item: missing \"path\""},
      {"SaveSettings", json::array({json::object()}), "argument 1: settings: missing \"version\""},
      {"SaveSettings", json::array({json{{"tabOrder", json::array()}}}),
       "argument 1: settings: missing \"version\""},
  };
  for (const auto& c : cases) {
    auto r = t.call(c.method, c.args);
    ASSERT_FALSE(r) << c.method;
    EXPECT_EQ(r.error(), c.error);
  }
  EXPECT_EQ(*t.call("GetVersion", json::array()), kVersion);
}

TEST_F(AppTest, GeneratedBindingsNameEveryMethod) {
  auto app = makeApp();
  std::string ts = app->methodTable().generateTypeScript();
  EXPECT_NE(ts.find("export function Search(query: string, lang?: string): Promise<Array<Item>>"),
            std::string::npos);
  EXPECT_NE(ts.find("export function SaveSettings(settings: Settings): Promise<void>"),
            std::string::npos);
  EXPECT_NE(ts.find("export function AddQuickAction(name: string, icon: string, category: string, "
                    "path: string, iconData: string): Promise<void>"),
            std::string::npos);
}

TEST_F(AppTest, ConcurrentSettingsChangesLoseNothing) {
  auto app = makeApp();
  std::vector<std::thread> th;
  for (int t = 0; t < 4; ++t)
    th.emplace_back([&, t] {
      for (int i = 0; i < 50; ++i) {
        // The paths must differ, since actions with the same path are dropped. Thread 2 uses /p200
        // to /p249, clear of the other threads, so 4 * 50 = 200 actions must remain.
        app->addQuickAction("n", "i", "app", "/p" + std::to_string(t * 100 + i), "");
        (void)app->getSettings();
        app->toggleWindow();
      }
    });
  for (auto& x : th) x.join();
  EXPECT_EQ(app->getQuickActions().size(), 200u);
}

// A file nested far deeper than any record used to crash every start (stack exhaustion while the
// parsed value was copied); each store now treats it as damaged and starts empty.
TEST_F(AppTest, DeeplyNestedDataFilesStartEmptyInsteadOfCrashing) {
  // Every bracket is closed, so the text is valid JSON and its depth alone makes it unacceptable.
  const std::string deep = std::string(50000, '[') + std::string(50000, ']');
  for (const char* name : {"settings.json", "notes.json", "snippets.json", "clipboard.json",
                           "timers.json", "reminders.json", "fileindex.json"})
    ASSERT_TRUE(writeFile(dir / name, deep)) << name;
  // A damaged settings file has to give the same values as having no saved settings.
  EXPECT_EQ(savedSettings(), SettingsStore(dir, *fakes.drives, *fakes.secrets).defaults());
  auto app = makeApp(savedSettings());
  app->startup(&shell);
  EXPECT_TRUE(app->getNotes().empty());
  EXPECT_TRUE(app->getClipboardHistory().empty());
  EXPECT_TRUE(app->getTimers().empty());
  EXPECT_TRUE(app->getReminders().empty());
  EXPECT_TRUE(app->getFileIndexStats().has_value());  // start-up ran to its end
  // The personal stores keep the damaged file aside rather than overwrite it later.
  EXPECT_EQ(*readFile(dir / "notes.json.corrupt"), deep);
  EXPECT_EQ(*readFile(dir / "snippets.json.corrupt"), deep);
}

}  // namespace
}  // namespace tulvo
