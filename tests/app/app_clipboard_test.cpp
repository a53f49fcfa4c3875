#include <gtest/gtest.h>

#include <mutex>

#include "app/app.hpp"
#include "core/fileutil.hpp"
#include "core/logger.hpp"
#include "os/fake/fake_os.hpp"
#include "support/temp_home.hpp"

namespace tulvo {
namespace {

class RecordingShell final : public Shell {
 public:
  void showWindow() override {}
  void hideWindow() override {}
  void setAlwaysOnTop(bool) override {}
  // Events come from start-up and from the file index's thread at once.
  void emitEvent(const std::string& name) override {
    std::lock_guard lk(mu);
    events.push_back(name);
  }
  void quit() override {}
  std::mutex mu;
  std::vector<std::string> events;
};

class AppClipboard : public test::TempHomeTest {
 protected:
  os::fake::FakeOs fos;
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  RecordingShell shell;
  std::unique_ptr<App> app;

  // Each test calls this itself, after preparing its files. A `faultStep` of 0 gives a full
  // start-up, another value stops it at that step. The exit handler does nothing, so that quitting
  // leaves the test process running.
  void start(bool watch, int faultStep = 0) {
    Settings s;
    s.clipboardWatch = watch;
    app = std::make_unique<App>(fos.os(), clock, s,
                                AppOptions{tempHome.dataDir(), "/usr/bin/tulvo", {}});
    app->setExitHandler([](int) {});
    app->setStartupFaultStep(faultStep);
    app->startup(&shell);
  }
  // The app is ended and destroyed while the fakes, clock and shell are still alive, and the
  // logger is closed after it. A test may already have called forceQuit, so a second call must be
  // harmless.
  void TearDown() override {
    if (app) app->forceQuit();
    app.reset();
    closeLogger();
  }
};

TEST_F(AppClipboard, AppClipboardMethodsWithoutManagerAnswerEmpty) {
  start(false, 6);  // start-up stops before the clipboard step
  EXPECT_TRUE(app->getClipboardHistory().empty());
  EXPECT_TRUE(app->searchClipboard("abc", "").empty());
  EXPECT_TRUE(app->getClipCategories().empty());
  EXPECT_EQ(app->getClipFileSize("x"), 0);
  EXPECT_EQ(app->getClipImagePath("x"), "");
  // These return nothing to compare; the test just requires that they cope without a manager.
  app->clearClipboardHistory();
  app->deleteClipboardEntry("x");
  // The paste methods still write, just without the pause.
  ASSERT_TRUE(app->pasteClipboardEntry("hello"));
  EXPECT_EQ(fos.clipboard->contents().text, "hello");
}

// clip_1 is stored without a category to show that it is then counted under "text", its type. The
// link entry keeps its own, which gives one of each in the category counts.
TEST_F(AppClipboard, AppClipboardHistoryOverTheMethodTable) {
  json stored = json::array({{{"id", "clip_2"},
                              {"type", "text"},
                              {"category", "link"},
                              {"content", "https://a.org"},
                              {"preview", "https://a.org"},
                              {"timestamp", 2}},
                             {{"id", "clip_1"},
                              {"type", "text"},
                              {"content", "plain words"},
                              {"preview", "plain words"},
                              {"timestamp", 1}}});
  ASSERT_TRUE(writeFile(tempHome.dataDir() / "clipboard.json", stored.dump(2)));
  start(true);
  auto hist = app->methodTable().call("GetClipboardHistory", json::array());
  ASSERT_TRUE(hist);
  ASSERT_EQ(hist->size(), 2u);
  EXPECT_EQ((*hist)[0]["id"], "clip_2");
  // An entry stored without metadata must leave the key out of the JSON, not send it as null or
  // empty.
  EXPECT_FALSE((*hist)[0].contains("metadata"));
  // The category "all" does not narrow the search, so the word alone picks clip_1.
  auto found = app->methodTable().call("SearchClipboard", json::array({"plain", "all"}));
  ASSERT_TRUE(found);
  ASSERT_EQ(found->size(), 1u);
  EXPECT_EQ((*found)[0]["content"], "plain words");
  EXPECT_EQ(app->getClipCategories(), (std::map<std::string, int>{{"link", 1}, {"text", 1}}));
  EXPECT_EQ(app->filterClipByCategory("link").size(), 1u);
  app->deleteClipboardEntry("clip_2");
  EXPECT_EQ(app->getClipboardHistory().size(), 1u);
  app->clearClipboardHistory();
  EXPECT_TRUE(app->getClipboardHistory().empty());
  EXPECT_FALSE(app->pasteClipboardImage("***"));
  // The image text was refused before anything was written, so the user's clipboard keeps its
  // content.
  EXPECT_EQ(fos.clipboard->writes(), 0);
}

// Loading takes all 600 entries; the cut comes with saveSettings, even when the settings are
// unchanged. The limit must hold both in memory and in the file.
TEST_F(AppClipboard, AppClipboardSaveSettingsCutsHistoryTo500) {
  json stored = json::array();
  for (int i = 0; i < 600; ++i)
    stored.push_back({{"id", "clip_" + std::to_string(2000 - i)},
                      {"type", "text"},
                      {"category", "text"},
                      {"content", "entry " + std::to_string(i)},
                      {"preview", "p"},
                      {"timestamp", 1}});
  ASSERT_TRUE(writeFile(tempHome.dataDir() / "clipboard.json", stored.dump(2)));
  start(false);
  EXPECT_EQ(app->getClipboardHistory().size(), 600u);
  ASSERT_TRUE(app->saveSettings(app->getSettings()));
  EXPECT_EQ(app->getClipboardHistory().size(), 500u);
  app->forceQuit();  // waits for the background save
  auto saved = readFile(tempHome.dataDir() / "clipboard.json");
  ASSERT_TRUE(saved);
  EXPECT_EQ(json::parse(*saved).size(), 500u);
}

TEST_F(AppClipboard, AppClipboardPinsAreQuickActions) {
  start(false);
  app->pinClipboardEntry(std::string(41, 'p'));
  // Pinning the same text again adds nothing, so three calls leave two pins.
  app->pinClipboardEntry(std::string(41, 'p'));
  app->pinClipboardEntry("short");
  auto pins = app->getClipboardPins();
  ASSERT_EQ(pins.size(), 2u);
  // At 41 characters the name is cut to 40 plus an ellipsis, while the path keeps the full text
  // for pasting.
  EXPECT_EQ(pins[0].name, std::string(40, 'p') + "…");
  EXPECT_EQ(pins[0].path, std::string(41, 'p'));
  EXPECT_EQ(pins[0].category, "calc");
  app->removeQuickAction("short");
  EXPECT_EQ(app->getClipboardPins().size(), 1u);
}

}  // namespace
}  // namespace tulvo
