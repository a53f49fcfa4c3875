/*
 * Drives a real App over a fake OS, a fake clock and a temporary data folder to check notes,
 * timers, reminders, snippets and the password vault. Calls enter two ways: by method name with
 * JSON arguments, as a page makes them, and directly as C++ methods. makeApp hands back an App
 * that is not yet started, so a test can look at it before startup or first write the files that
 * startup is to load. The vault tests also name the calling page, because being unlocked belongs
 * to a page and not to the whole App.
 */
#include <gtest/gtest.h>

#include "app/app.hpp"
#include "core/fileutil.hpp"
#include "os/fake/fake_os.hpp"
#include "personal/passwords.hpp"
#include "personal/timer.hpp"
#include "support/temp_home.hpp"

namespace tulvo {
namespace {

namespace fs = std::filesystem;

// startup needs a Shell to talk to; this one ignores what it is told, so no window or event loop
// is involved.
class NullShell : public Shell {
 public:
  void showWindow() override {}
  void hideWindow() override {}
  void setAlwaysOnTop(bool) override {}
  void emitEvent(const std::string&) override {}
  void quit() override {}
};

class AppPersonalTest : public test::TempHomeTest {
 protected:
  os::fake::FakeOs fakes;
  // The App and the test share this clock, so expected times are computed from it: a reminder due
  // in 90 seconds must carry unixSeconds() + 90.
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  fs::path dir = tempHome.dataDir();
  // The App receives the address of this member. Each App here is local to a test body and so is
  // destroyed before the fixture and its shell.
  NullShell shell;

  // What the page receives for a call.
  static json call(App& app, const std::string& method, json args) {
    // A failed call is recorded as a test failure with the method's name, and null is returned so
    // the test can go on. Tests that expect an error must therefore bypass this helper and look at
    // the Result themselves.
    auto r = app.methodTable().call(method, args);
    EXPECT_TRUE(r) << method << ": " << r.error();
    return r ? *r : json();
  }

  // The App comes back unstarted; a test that needs loaded data calls startup(&shell) itself.
  std::unique_ptr<App> makeApp(Settings s = {}) {
    auto app = std::make_unique<App>(fakes.os(), clock, s, AppOptions{dir, "/opt/tulvo/tulvo", {}});
    app->setExitHandler([](int) {});
    return app;
  }
};

// A page may call before startup has run: the lists then answer [], the creating calls answer
// null, and the vault counts as absent, with none of these being a failed call.
TEST_F(AppPersonalTest, BeforeStartupEveryMethodAnswersItsEmptyValue) {
  auto app = makeApp();
  for (const char* m : {"GetNotes", "GetTimers", "GetReminders", "GetVaultEntries", "GetSnippets"})
    EXPECT_EQ(call(*app, m, json::array()), json::array()) << m;
  EXPECT_EQ(call(*app, "StartTimer", {60, "x"}), json(nullptr));
  EXPECT_EQ(call(*app, "AddReminder", {60, "x"}), json(nullptr));
  EXPECT_FALSE(*app->updateNote("note_1", "x"));
  EXPECT_FALSE(app->vaultExists());
  EXPECT_FALSE(app->isVaultUnlocked());
  EXPECT_FALSE(app->createVault("Correct-Horse-42"));
  // Rating and generating a password use no stored data, so they give real results even now. The
  // sample has 12 characters with upper and lower case, a digit and a symbol, and rates 4.
  EXPECT_EQ(app->passwordStrength("Abcdefg1!xyz"), 4);
  EXPECT_EQ(app->generatePass(20, true).size(), 20u);
}

TEST_F(AppPersonalTest, ForwardersAfterStartup) {
  auto app = makeApp();
  app->startup(&shell);
  // The braces build a one-element JSON array, the argument list, and not a bare string.
  json note = call(*app, "CreateNote", {"hello"});
  EXPECT_EQ(note["content"], "hello");
  EXPECT_TRUE(*app->togglePinNote(note["id"]));
  EXPECT_EQ(call(*app, "GetNotes", json::array())[0]["pinned"], true);

  // An empty label is replaced by one made from the duration: 300 seconds becomes "5m".
  json timer = call(*app, "StartTimer", {300, ""});
  // Comparing the dumped text pins the exact set of fields and how each value is written. The id
  // is generated, so it is taken from the answer itself.
  EXPECT_EQ(timer.dump(), (json{{"id", timer["id"]}, {"label", "5m"}, {"duration", 300}}).dump());
  EXPECT_EQ(call(*app, "GetTimers", json::array())[0].dump(), (json{{"id", timer["id"]},
                                                                    {"label", "5m"},
                                                                    {"duration", 300},
                                                                    {"remaining", 300},
                                                                    {"done", false}})
                                                                  .dump());
  EXPECT_TRUE(*app->cancelTimer(timer["id"]));

  json rem = call(*app, "AddReminder", {90, "tea"});
  // The page sends a delay but gets back a point in time, in Unix seconds.
  EXPECT_EQ(
      rem.dump(),
      (json{{"id", rem["id"]}, {"label", "tea"}, {"fireAt", clock->unixSeconds() + 90}}).dump());
  EXPECT_EQ(app->getReminders().size(), 1u);

  EXPECT_FALSE(app->vaultExists());
  // Creating a vault also leaves it unlocked, which is why an entry can be added next without a
  // call to unlockVault.
  ASSERT_TRUE(app->createVault("Correct-Horse-42"));
  ASSERT_TRUE(app->addVaultEntry("Mail", "me", "pw-1", "", ""));
  json entries = call(*app, "GetVaultEntries", json::array());
  // The list shows eight bullets although "pw-1" has four characters, so the mask does not give
  // away the length. The real text has to be asked for by id.
  EXPECT_EQ(entries[0]["password"], "\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022");
  // The url was given as an empty string, and the field is then left out of the JSON altogether.
  EXPECT_FALSE(entries[0].contains("url"));
  EXPECT_EQ(app->getVaultPassword(entries[0]["id"]), "pw-1");
  app->lockVault();
  EXPECT_EQ(app->addVaultEntry("a", "b", "c", "", "").error(), "vault is locked");
}

TEST_F(AppPersonalTest, SnippetsFromThePage) {
  auto app = makeApp();
  app->startup(&shell);
  // Name and text arrive as separate arguments, so a "|" inside the text is kept as it is, as the
  // stored content shows further down.
  json greet = call(*app, "CreateSnippet", {"greet", "Hello | there", ""});
  EXPECT_EQ(greet["keyword"], "greet");  // an empty keyword is the name, as from the launcher
  json sig = call(*app, "CreateSnippet", {"Signature", "Kind regards", "sig"});
  // A name of one space counts as missing, just like an empty text. The method table is called
  // directly because these calls are meant to fail.
  for (const json& args : {json{" ", "text", ""}, json{"name", "", ""}}) {
    auto r = app->methodTable().call("CreateSnippet", args);
    ASSERT_FALSE(r) << args.dump();
    EXPECT_EQ(r.error(), "a snippet needs a name and a text");
  }
  // The search ignores case and looks into the text: "REGARDS" appears in neither name nor keyword
  // but matches "Kind regards".
  EXPECT_EQ(call(*app, "SearchSnippets", {"REGARDS"}).size(), 1u);
  EXPECT_EQ(call(*app, "UpdateSnippet", {sig["id"], "Sign-off", "Best", ""}), true);
  // An unknown id is answered with false and is not an error.
  EXPECT_EQ(call(*app, "UpdateSnippet", {"snip_0", "x", "y", ""}), false);
  // The empty name makes this update fail, and the check of all[0] below shows that the old text
  // stayed.
  EXPECT_FALSE(app->updateSnippet(greet["id"], "", "x", ""));
  json all = call(*app, "GetSnippets", json::array());
  ASSERT_EQ(all.size(), 2u);
  // An update changes the snippet in place: it keeps its position, its id and its creation time,
  // while the emptied keyword falls back to the new name.
  EXPECT_EQ(all[1]["id"], sig["id"]);
  EXPECT_EQ(all[1]["createdAt"], sig["createdAt"]);
  EXPECT_EQ(all[1]["name"], "Sign-off");
  EXPECT_EQ(all[1]["keyword"], "Sign-off");
  EXPECT_EQ(all[0]["content"], "Hello | there");
  EXPECT_EQ(call(*app, "DeleteSnippet", {greet["id"]}), true);
  EXPECT_EQ(call(*app, "GetSnippets", json::array()).size(), 1u);
}

TEST_F(AppPersonalTest, AtMost999ActiveTimersAndPendingReminders) {
  // 998 of each carried over from the last run (each call saves before it answers: making them
  // all through the page would spend the test on writes), then one more through the page.
  json timers = json::array(), reminders = json::array();
  for (int i = 0; i < 998; ++i) {
    // Starting at the clock's current time with 600 seconds to run, these timers are still active
    // when the app loads them and so count towards the limit.
    timers.push_back({{"id", "timer_" + std::to_string(i)},
                      {"label", "t"},
                      {"duration", 600},
                      {"startedAt", personal::formatRfc3339(clock->now())},
                      {"done", false}});
    reminders.push_back({{"id", "rem_" + std::to_string(i)},
                         {"label", "r"},
                         {"fireAt", clock->unixSeconds() + 600},
                         {"fired", false}});
  }
  // Both files must be in place before startup, which reads them.
  ASSERT_TRUE(writeFile(dir / "timers.json", timers.dump()));
  ASSERT_TRUE(writeFile(dir / "reminders.json", reminders.dump()));
  auto app = makeApp();
  app->startup(&shell);
  ASSERT_EQ(app->getTimers().size(), 998u);
  // This one is number 999 and is still accepted; the next must be refused.
  ASSERT_FALSE(call(*app, "StartTimer", {600, "t"}).contains("error"));
  ASSERT_FALSE(call(*app, "AddReminder", {600, "r"}).contains("error"));
  // A refusal is a successful call whose answer is an object with "error" as its single field, so
  // the helper does not report it as a failure.
  json refused = call(*app, "StartTimer", {600, "t"});
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_TRUE(refused["error"].is_string());
  json refusedRem = call(*app, "AddReminder", {600, "r"});
  ASSERT_EQ(refusedRem.size(), 1u);
  EXPECT_TRUE(refusedRem["error"].is_string());
  EXPECT_EQ(app->getTimers().size(), 999u);
  // A cancelled timer frees its place.
  ASSERT_TRUE(*app->cancelTimer(app->getTimers()[0].id));
  EXPECT_FALSE(call(*app, "StartTimer", {600, "t"}).contains("error"));
}

TEST_F(AppPersonalTest, OlderVaultOpensWithTheLegacySecretSetting) {
  // Builds a vault file the older way: the key is derived from the master password together with a
  // fixed secret, and the entries are sealed as a JSON array.
  auto key = personal::deriveKeyLegacy("Correct-Horse-42", "fixed-for-test");
  auto sealed = personal::encrypt(
      R"([{"id":"pw_1","title":"Old","username":"u","password":"p","created":1,"updated":1}])",
      key);
  ASSERT_TRUE(sealed);
  ASSERT_TRUE(writeFile(dir / "vault.enc", *sealed));
  {
    auto app = makeApp();  // no setting: the older file reads like a wrong password
    app->startup(&shell);
    EXPECT_TRUE(app->vaultExists());
    EXPECT_EQ(app->unlockVault("Correct-Horse-42").error(), "wrong password or corrupted vault");
  }
  // With the secret in the settings, the same file and the same password now open. The first App
  // went out of scope before this one starts on the same folder.
  Settings s;
  s.vaultLegacySecret = "fixed-for-test";
  auto app = makeApp(s);
  app->startup(&shell);
  ASSERT_TRUE(app->unlockVault("Correct-Horse-42"));
  EXPECT_EQ(app->getVaultPassword("pw_1"), "p");
}

// An unlocked vault is open only to the page that unlocked it: a reload or a second page finds
// it locked, and the key goes once the last page holding it is gone.
TEST_F(AppPersonalTest, VaultIsOpenOnlyToThePageThatUnlockedIt) {
  auto app = makeApp();
  app->startup(&shell);
  // Hides the fixture's helper of the same name: this one says which page is calling and returns
  // the raw Result, so that expected errors can be examined.
  auto call = [&](const std::string& page, const std::string& method, json args = json::array()) {
    return app->callFromPage(page, method, args);
  };
  EXPECT_EQ(call("A", "UnlockVault", {"Correct-Horse-42"}).error(),
            "there is no vault yet: create one first");
  ASSERT_TRUE(call("A", "CreateVault", {"Correct-Horse-42"}));
  ASSERT_TRUE(call("A", "AddVaultEntry", {"Mail", "me", "pw-1", "", ""}));
  std::string id = (*call("A", "GetVaultEntries"))[0]["id"];

  EXPECT_EQ(*call("A", "IsVaultUnlocked"), true);
  // The empty string stands for a caller without a page name; it must get no more access than a
  // second page.
  for (const char* other : {"B", ""}) {
    SCOPED_TRACE(other);
    EXPECT_EQ(*call(other, "IsVaultUnlocked"), false);
    // For a page without access, reading calls answer as if the vault were empty, while the
    // changing calls below fail with "vault is locked".
    EXPECT_EQ(*call(other, "GetVaultEntries"), json::array());
    EXPECT_EQ(*call(other, "SearchVault", {"Mail"}), json::array());
    EXPECT_EQ(*call(other, "GetVaultPassword", {id}), "");
    EXPECT_EQ(call(other, "AddVaultEntry", {"x", "y", "z", "", ""}).error(), "vault is locked");
    EXPECT_EQ(call(other, "UpdateVaultEntry", {id, "x", "y", "z", "", ""}).error(),
              "vault is locked");
    EXPECT_EQ(call(other, "DeleteVaultEntry", {id}).error(), "vault is locked");
    // Locking from a page that never opened it leaves the opener's access alone.
    ASSERT_TRUE(call(other, "LockVault"));
    EXPECT_EQ(*call("A", "GetVaultPassword", {id}), "pw-1");
  }

  // A second page that unlocks holds it too; the key goes when the last holder is gone.
  ASSERT_TRUE(call("B", "UnlockVault", {"Correct-Horse-42"}));
  // A leaves while B still holds the vault, so A loses access and B keeps it.
  app->pageGone("A");
  EXPECT_EQ(*call("A", "IsVaultUnlocked"), false);
  EXPECT_EQ(*call("B", "GetVaultPassword", {id}), "pw-1");
  app->pageGone("B");
  EXPECT_EQ(*call("B", "IsVaultUnlocked"), false);
  // Losing the last holder does not harm the stored entries: a new page gets them back with the
  // password, under the same id.
  ASSERT_TRUE(call("C", "UnlockVault", {"Correct-Horse-42"}));
  EXPECT_EQ(*call("C", "GetVaultPassword", {id}), "pw-1");
}

}  // namespace
}  // namespace tulvo
