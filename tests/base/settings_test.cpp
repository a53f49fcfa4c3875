#include "base/settings.hpp"

#include <gtest/gtest.h>

#include "base/datadir.hpp"
#include "core/fileutil.hpp"
#include "os/fake/fake_os.hpp"
#include "support/temp_home.hpp"

namespace tulvo {
namespace {

namespace fs = std::filesystem;
using os::fake::FakeDrives;
using os::fake::FakeSecrets;

class SettingsTest : public test::TempHomeTest {
 protected:
  FakeDrives drives{{{"/", ""}, {"/mnt/data", "Data"}}};
  FakeSecrets secrets;
  fs::path dir = tempHome.dataDir();
  SettingsStore store{dir, drives, secrets};

  void writeSettings(const std::string& text) {
    ASSERT_TRUE(writeFile(dir / "settings.json", text));
  }
};

TEST_F(SettingsTest, MissingFileGivesDefaultsWithSystemDrives) {
  Settings s = store.load();
  EXPECT_EQ(s.hotkey, "Alt+Space");
  EXPECT_EQ(s.maxClipHistory, 25);
  EXPECT_EQ(s.indexDrives, (std::vector<std::string>{"/", "/mnt/data"}));
  EXPECT_TRUE(s.clipboardWatch);
  EXPECT_EQ(s.themeMode, "auto");
}

TEST_F(SettingsTest, RoundTripKeepsKeyOrderAndOmitsEmptyKeys) {
  Settings s = store.defaults();
  s.searchHistory = {"b", "a"};
  s.appUsage = {{"Zed", 2}, {"Alpha", 1}};
  s.quickActions = {{"Calc", "🧮", "app", "/usr/bin/calc", ""}};
  ASSERT_TRUE(store.save(s));
  auto text = readFile(dir / "settings.json");
  ASSERT_TRUE(text);
  json j = json::parse(*text);
  std::vector<std::string> keys;
  for (auto it = j.begin(); it != j.end(); ++it) keys.push_back(it.key());
  EXPECT_EQ(keys, (std::vector<std::string>{
                      "version",          "hotkey",       "maxClipHistory", "startOnLogin",
                      "clipboardWatch",   "indexDrives",  "indexHidden",    "language",
                      "aiProvider",       "accentColor",  "opacity",        "brightness",
                      "darkMode",         "quickActions", "searchHistory",  "onboardingDone",
                      "appUsage",         "fontSize",     "fontWeight",     "themeMode",
                      "confirmDangerous", "calcDegrees"}));
  EXPECT_EQ(j["quickActions"][0].size(), 4u) << "iconData is left out when empty";
  EXPECT_NE(text->find("\n  \"hotkey\": \"Alt+Space\""), std::string::npos) << "two-space indent";
  EXPECT_EQ(store.load(), s);
}

TEST_F(SettingsTest, FixUpsApplyOnLoad) {
  struct Case {
    std::string file;
    std::function<void(const Settings&)> check;
  } cases[] = {
      {R"({"hotkey": ""})",
       [](const Settings& s) {
         EXPECT_EQ(s.hotkey, "Alt+Space");
         EXPECT_EQ(s.language, "auto");
       }},
      {R"({"maxClipHistory": 0})", [](const Settings& s) { EXPECT_EQ(s.maxClipHistory, 25); }},
      {R"({"maxClipHistory": 200})", [](const Settings& s) { EXPECT_EQ(s.maxClipHistory, 25); }},
      {R"({"maxClipHistory": 10})", [](const Settings& s) { EXPECT_EQ(s.maxClipHistory, 10); }},
      {R"({"language": "pt"})", [](const Settings& s) { EXPECT_EQ(s.language, "auto"); }},
      {R"({"language": ""})", [](const Settings& s) { EXPECT_EQ(s.language, ""); }},
      {R"({"language": "ja"})", [](const Settings& s) { EXPECT_EQ(s.language, "ja"); }},
      {R"({"indexDrives": null})", [](const Settings& s) { EXPECT_EQ(s.indexDrives.size(), 2u); }},
      {R"({"indexDrives": []})", [](const Settings& s) { EXPECT_EQ(s.indexDrives.size(), 2u); }},
      {R"({"HOTKEY": "Ctrl+K", "DarkMode": false})",
       [](const Settings& s) {
         EXPECT_EQ(s.hotkey, "Ctrl+K");
         EXPECT_FALSE(s.darkMode);
       }},
      {R"({"unknownKey": [1,2], "opacity": 3})",
       [](const Settings& s) { EXPECT_EQ(s.opacity, 3); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    writeSettings(c.file);
    c.check(store.load());
  }
}

TEST_F(SettingsTest, DamagedFileGivesFullDefaultsAndIsKeptAsideOnce) {
  const std::string bad[] = {R"({"version": "1", "hotkey": "Ctrl+K"})",
                             R"({"opacity": 1.5})",
                             R"({"hotkey": "Ctrl+K", "darkMode": "yes"})",
                             R"({"appUsage": {"a": "x"}})",
                             R"({"quickActions": [{"name": 5}]})",
                             "{\"hotkey\": \"Ctr",
                             "[1,2]",
                             "",
                             std::string("{\"hotkey\": \"Ctrl+\xff\"}"),
                             "\x13\x87\xfe random"};
  for (const auto& text : bad) {
    SCOPED_TRACE(text);
    fs::remove(dir / "settings.json.corrupt");
    writeSettings(text);
    EXPECT_EQ(store.load(), store.defaults());
    EXPECT_FALSE(fs::exists(dir / "settings.json")) << "the next save cannot destroy it";
    EXPECT_EQ(*readFile(dir / "settings.json.corrupt"), text);
    EXPECT_NE(takeSettingsLoadNote(), "") << "start-up logs it";
  }
  // A second damaged file does not replace the first one kept aside.
  writeSettings("{{");
  store.load();
  EXPECT_EQ(*readFile(dir / "settings.json.corrupt"), bad[std::size(bad) - 1]);
  EXPECT_EQ(*readFile(dir / "settings.json.corrupt.1"), "{{");
  // The size read is capped: an oversized file is set aside unread.
  writeSettings("{}");
  fs::resize_file(dir / "settings.json", SettingsStore::kMaxFileBytes + 1);  // sparse
  EXPECT_EQ(store.load(), store.defaults());
  EXPECT_TRUE(fs::exists(dir / "settings.json.corrupt.2"));
  // A valid file, or none, is no news.
  writeSettings(R"({"hotkey": "Ctrl+K"})");
  EXPECT_EQ(store.load().hotkey, "Ctrl+K");
  EXPECT_EQ(takeSettingsLoadNote(), "");
}

TEST_F(SettingsTest, GifKeyAndSensitivePinsAreProtectedInTheFileOnly) {
  store.setSensitivePin(
      [](const std::string& t) { return t.find("password:") != std::string::npos; });
  Settings s = store.defaults();
  s.gifKey = "tenor-key-1";
  s.quickActions = {{"a", "📌", "clip_pin", "password: hunter2", ""},
                    {"b", "📌", "clip_pin", "plain pin", ""},
                    {"c", "x", "app", "password: not a clip pin", ""}};
  ASSERT_TRUE(store.save(s));
  auto text = *readFile(dir / "settings.json");
  EXPECT_EQ(text.find("tenor-key-1"), std::string::npos);
  EXPECT_EQ(text.find("hunter2"), std::string::npos);
  EXPECT_NE(text.find("plain pin"), std::string::npos);
  EXPECT_NE(text.find("not a clip pin"), std::string::npos);
  EXPECT_EQ(json(store.load()), json(s));
  // Without protection the secrets are left out, never written in the clear.
  secrets.failProtect = true;
  ASSERT_TRUE(store.save(s));
  text = *readFile(dir / "settings.json");
  EXPECT_EQ(text.find("tenor-key-1"), std::string::npos);
  EXPECT_EQ(text.find("hunter2"), std::string::npos);
  EXPECT_EQ(store.load().quickActions.size(), 2u);
}

TEST_F(SettingsTest, AiKeyIsProtectedInTheFileOnly) {
  Settings s = store.defaults();
  s.aiKey = "abc";
  ASSERT_TRUE(store.save(s));
  auto text = *readFile(dir / "settings.json");
  json j = json::parse(text);
  EXPECT_EQ(j["aiKey"].get<std::string>().rfind("dpapi:", 0), 0u);
  EXPECT_EQ(text.find("\"abc\""), std::string::npos);
  EXPECT_EQ(store.load().aiKey, "abc");

  // Another user's protected key stays in its protected form.
  FakeSecrets other("someone-else");
  SettingsStore foreign(dir, drives, other);
  EXPECT_EQ(foreign.load().aiKey, j["aiKey"].get<std::string>());

  // A plain key is used as it is; a failed protection leaves the key out of the file.
  writeSettings(R"({"aiKey": "plain-key"})");
  EXPECT_EQ(store.load().aiKey, "plain-key");
  secrets.failProtect = true;
  ASSERT_TRUE(store.save(s));
  EXPECT_FALSE(json::parse(*readFile(dir / "settings.json")).contains("aiKey"));
}

TEST_F(SettingsTest, FailedWriteKeepsPreviousFile) {
  Settings s = store.defaults();
  ASSERT_TRUE(store.save(s));
  std::string before = *readFile(dir / "settings.json");
  fs::create_directory(dir / "settings.json.tmp");  // the temporary file cannot be created
  s.hotkey = "Ctrl+Q";
  EXPECT_FALSE(store.save(s));
  EXPECT_EQ(*readFile(dir / "settings.json"), before);
}

TEST_F(SettingsTest, ConcurrentSavesNeverLeaveAHalfWrittenFile) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&, t] {
      Settings s = store.defaults();
      s.searchHistory.assign(50, std::string(200, char('a' + t)));
      for (int i = 0; i < 20; ++i) (void)store.save(s);
    });
  for (auto& th : threads) th.join();
  auto text = readFile(dir / "settings.json");
  ASSERT_TRUE(text);
  EXPECT_FALSE(json::parse(*text, nullptr, false).is_discarded());
}

TEST_F(SettingsTest, MigrationCopiesOnlyWhatIsMissing) {
  fs::path old = tempHome.home() / ".config" / "qel";
  fs::create_directories(old / "plugins");
  ASSERT_TRUE(writeFile(old / "notes.json", "old notes"));
  ASSERT_TRUE(writeFile(old / "timers.json", "old timers"));
  ASSERT_TRUE(writeFile(old / "plugins" / "p.txt", "plugin"));
  ASSERT_TRUE(writeFile(dir / "timers.json", "new timers"));
  fs::path got = getAppDataDir();
  EXPECT_EQ(got, dir);
  EXPECT_EQ(*readFile(dir / "notes.json"), "old notes");
  EXPECT_EQ(*readFile(dir / "timers.json"), "new timers");
  EXPECT_EQ(*readFile(dir / "plugins" / "p.txt"), "plugin");
  EXPECT_TRUE(fs::exists(old / "notes.json")) << "the former folder is left as it was";
}

}  // namespace
}  // namespace tulvo
