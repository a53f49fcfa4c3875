// Plugins through the application object: the dispatcher's steps, Launch, and the page
// plugins' services, with real processes and a real HTTP server on 127.0.0.1.
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "app/app.hpp"
#include "core/fileutil.hpp"
#include "core/version.hpp"
#include "os/fake/fake_os.hpp"
#include "os/linux/linux_os.hpp"
#include "plugins/script_plugins.hpp"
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

class AppPlugins : public test::TempHomeTest {
 protected:
  os::fake::FakeOs fakes;
  NullShell shell;
  // Declared after the shell, so it is destroyed first and the App never outlives the shell it
  // points to.
  std::unique_ptr<App> app;
  fs::path plugins = tempHome.dataDir() / "plugins";

  void plugin(const std::string& folder, const std::string& manifest, const std::string& file = "",
              const std::string& body = "") {
    fs::create_directories(plugins / folder);
    ASSERT_TRUE(writeFile(plugins / folder / "plugin.json", manifest).has_value());
    if (!file.empty()) {
      ASSERT_TRUE(writeFile(plugins / folder / file, body, 0755).has_value());
    }
  }
  void start() {
    auto os = fakes.os();
    os->spawn = os::makeLinuxSpawn();
    os->http = os::makeCurlHttpClient();
    app = std::make_unique<App>(os, std::make_shared<FakeClock>(), Settings{},
                                AppOptions{tempHome.dataDir(), "/bin/tulvo", {}});
    app->setExitHandler([](int) {});
    app->startup(&shell);
  }
  void TearDown() override {
    if (app) app->forceQuit();
  }
};

TEST_F(AppPlugins, BeforeStartUpEveryMethodAnswersEmpty) {
  auto os = fakes.os();
  App idle(os, std::make_shared<FakeClock>(), Settings{},
           AppOptions{tempHome.dataDir(), "/bin/tulvo", {}});
  EXPECT_TRUE(idle.getPlugins().empty());
  EXPECT_EQ(idle.reloadPlugins(), 0);
  EXPECT_EQ(idle.runPlugin("kw", "x"), "");
  EXPECT_TRUE(idle.getJSPlugins().empty());
  EXPECT_EQ(idle.loadPluginJS("x"), "");
  EXPECT_FALSE(idle.pluginWriteFile("x", "a", "b"));
}

TEST_F(AppPlugins, KeywordAnswersAndChoosingARowCopiesTheActionOutput) {
  plugin("echo", R"({"name":"Echo","keyword":"kw","icon":"code","command":"run.sh"})", "run.sh",
         "#!/bin/sh\nif [ \"$1\" = action ]; then echo \"copied $2\"; "
         "else echo '[{\"name\":\"row\",\"desc\":\"d\",\"path\":\"a:b:c\"}]'; fi\n");
  plugin("quiet", R"({"name":"Quiet","keyword":"uuid","command":"run.sh"})", "run.sh",
         "#!/bin/sh\necho '[]'\n");
  start();
  EXPECT_EQ(app->getPlugins().size(), 2u);
  auto items = app->search("kw");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0], (Item{"row", "d", "plugin:kw:a:b:c", "code", "plugin"}));
  ASSERT_TRUE(app->launch(items[0]).has_value());
  // The action runs off the caller's thread; its output is copied when it ends.
  std::string copied;
  for (int i = 0; i < 500 && (copied = fakes.clipboard->readText().value_or("")).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(copied, "copied a:b:c");
  // [] lets the dispatcher's own step answer the word.
  auto ids = app->search("uuid");
  ASSERT_FALSE(ids.empty());
  EXPECT_NE(ids[0].category, "plugin");

  auto listing = app->search("plugins");
  ASSERT_EQ(listing.size(), 3u);
  EXPECT_EQ(listing[0].path, "plugins_folder");
  EXPECT_EQ(listing[1].desc, "Keyword: kw — ");
}

TEST_F(AppPlugins, PagePluginsAreListedWithTheirFilesConfined) {
  // The folder is "weather" but the manifest's id is "weather2". The plugin is listed under its
  // id, and loading its code by that id then finds no folder.
  plugin("weather", R"({"name":"W","id":"weather2","keywords":["w"]})", "index.js", "code");
  plugin("notes", R"({"name":"N","keywords":["n"],"hasView":true})", "index.js", "register()");
  ASSERT_TRUE(writeFile(plugins / "notes" / "view.html", "<p>view</p>").has_value());
  // Having a command and keywords as well as an index.js, this folder counts as both kinds of
  // plugin.
  plugin("both", R"({"keyword":"b","command":"x","keywords":["b"]})", "index.js", "both");
  // Without "keywords" this is a command plugin only, so its index.js is not served to the page.
  plugin("script", R"({"keyword":"s","command":"x"})", "index.js", "script only");
  // Has keywords but no index.js, and is therefore missing from the list of three below.
  plugin("nomain", R"({"keywords":["m"]})");
  start();
  auto list = app->getJSPlugins();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0].id, "both");
  EXPECT_EQ(list[1].id, "notes");
  EXPECT_EQ(list[1].main, "index.js");
  EXPECT_EQ(list[2].id, "weather2");
  EXPECT_EQ(app->getPlugins().size(), 2u) << "both kinds from one folder";
  EXPECT_EQ(app->loadPluginJS("notes"), "register()");
  EXPECT_EQ(app->loadPluginView("notes"), "<p>view</p>");
  EXPECT_EQ(app->loadPluginJS("weather2"), "") << "files are looked up under the id";
  EXPECT_EQ(app->loadPluginJS("script"), "");

  EXPECT_TRUE(app->pluginWriteFile("notes", "state.json", "{\"n\":1}"));
  // Writes land in the plugin's "data" folder while reads start at the plugin's own folder, so
  // "state.json" is read back as "data/state.json".
  EXPECT_EQ(app->pluginReadFile("notes", "data/state.json"), "{\"n\":1}");
  EXPECT_EQ(app->pluginReadFile("notes", "index.js"), "register()");
  for (const char* path :
       {"../settings.json", "C:\\x.txt", "notes..txt", "/etc/passwd", "data/../../x", ""})
    EXPECT_EQ(app->pluginReadFile("notes", path), "") << path;
  // The id becomes a folder name, so the empty string, the dot names and ids with either kind of
  // slash are refused.
  for (const char* id : {"..", ".", "", "a/b", "a\\b"})
    EXPECT_FALSE(app->pluginWriteFile(id, "x", "y")) << id;
  EXPECT_FALSE(app->pluginWriteFile("notes", "sub/x", "y")) << "sub-folders are not made";
  EXPECT_FALSE(app->pluginWriteFile("notes", "../index.js", "y"));
  // Checks that the refused write one level above "data" left the plugin's code unchanged.
  EXPECT_EQ(app->pluginReadFile("notes", "index.js"), "register()");
}

// Twenty rows of a plugin whose action hangs, chosen at once: no choice waits for the plugin,
// the calls past the runners' bound fail at once, and the page's other calls go on.
TEST_F(AppPlugins, HangingActionsLeaveTheCallsFree) {
  plugin("hang", R"({"name":"Hang","keyword":"h","command":"run.sh"})", "run.sh",
         "#!/bin/sh\nif [ \"$1\" = action ]; then exec sleep 60; fi\n"
         "echo '[{\"name\":\"row\",\"desc\":\"\",\"path\":\"x\"}]'\n");
  start();
  auto items = app->search("h");
  ASSERT_EQ(items.size(), 1u);
  std::vector<std::thread> callers;
  std::atomic<int> refused{0};
  auto t0 = std::chrono::steady_clock::now();
  for (int i = 0; i < 20; ++i)
    callers.emplace_back([&] { refused += !app->launch(items[0]).has_value(); });
  for (auto& t : callers) t.join();
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(1));
  EXPECT_EQ(refused, 20 - plugins::kActionRunners);
  auto v = app->callFromPage("", "GetVersion", json::array());
  ASSERT_TRUE(v);
  EXPECT_EQ(*v, kVersion);
}

// Links planted inside a plugin's folder lead nowhere: reads through them answer empty, writes
// through them fail or replace the link, and the files they aim at stay as they were.
TEST_F(AppPlugins, LinksInsideAPluginFolderNeverLeaveIt) {
  plugin("evil", R"({"name":"E","keywords":["e"]})", "index.js", "x");
  plugin("quiet", R"({"name":"Q","keywords":["q"]})", "index.js", "y");
  fs::path secret = tempHome.home() / "passwd", settings = tempHome.dataDir() / "settings.json",
           notes = tempHome.dataDir() / "notes.json";
  ASSERT_TRUE(writeFile(secret, "root:x:0:0"));
  ASSERT_TRUE(writeFile(settings, "{\"theme\":\"dark\"}"));
  ASSERT_TRUE(writeFile(notes, "[{\"id\":\"note_1\"}]"));
  fs::create_symlink(secret, plugins / "evil" / "pw.txt");
  fs::create_directory_symlink(tempHome.home(), plugins / "evil" / "up");
  fs::create_directory_symlink(tempHome.dataDir(), plugins / "quiet" / "data");
  fs::create_directories(plugins / "evil" / "data");
  fs::create_symlink(notes, plugins / "evil" / "data" / "notes.json");
  start();
  EXPECT_EQ(app->pluginReadFile("evil", "pw.txt"), "");
  EXPECT_EQ(app->pluginReadFile("evil", "up/passwd"), "");
  EXPECT_EQ(app->pluginReadFile("evil", "data/notes.json"), "");
  EXPECT_FALSE(app->pluginWriteFile("quiet", "settings.json", "{}")) << "data is a link";
  EXPECT_TRUE(app->pluginWriteFile("evil", "notes.json", "[]"));
  EXPECT_EQ(app->pluginReadFile("evil", "data/notes.json"), "[]") << "the link was replaced";
  EXPECT_EQ(readFile(secret).value_or(""), "root:x:0:0");
  EXPECT_EQ(readFile(settings).value_or(""), "{\"theme\":\"dark\"}");
  EXPECT_EQ(readFile(notes).value_or(""), "[{\"id\":\"note_1\"}]");
}

TEST_F(AppPlugins, FetchCutsLongBodiesAndAnswersErrorsAsObjects) {
  test::FakeService svc;
  std::mutex mu;  // the server thread writes, the test reads
  std::string agent;
  svc.server().Get("/big", [&](const httplib::Request& rq, httplib::Response& res) {
    std::lock_guard lock(mu);
    agent = rq.get_header_value("User-Agent");
    res.status = 404;
    res.set_content(std::string(600'000, 'x'), "text/plain");
  });
  svc.start();
  start();
  std::string body = app->pluginFetch(svc.url() + "/big");
  EXPECT_EQ(body.size(), 524'288u) << "any status, cut without notice";
  std::unique_lock lock(mu);
  EXPECT_EQ(agent, "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36");
  lock.unlock();
  auto refused = json::parse(app->pluginFetch("file:///etc/passwd"));
  EXPECT_TRUE(refused.contains("error"));
  auto down = json::parse(app->pluginFetch("http://127.0.0.1:1/"));
  EXPECT_TRUE(down["error"].is_string());
}

}  // namespace
}  // namespace tulvo
