#include <gtest/gtest.h>

#include "app/app.hpp"
#include "core/fileutil.hpp"
#include "os/fake/fake_os.hpp"
#include "personal/passwords.hpp"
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

class AppPersonalTest : public test::TempHomeTest {
 protected:
  os::fake::FakeOs fakes;
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  fs::path dir = tempHome.dataDir();
  NullShell shell;

  std::unique_ptr<App> makeApp(Settings s = {}) {
    auto app = std::make_unique<App>(fakes.os(), clock, s, AppOptions{dir, "/opt/tulvo/tulvo", {}});
    app->setExitHandler([](int) {});
    return app;
  }
};

TEST_F(AppPersonalTest, BeforeStartupEveryMethodAnswersItsEmptyValue) {
  auto app = makeApp();
  EXPECT_EQ(app->GetNotes(), json::array());
  EXPECT_EQ(app->GetTimers(), json::array());
  EXPECT_EQ(app->GetReminders(), json::array());
  EXPECT_TRUE(app->StartTimer(60, "x").is_null());
  EXPECT_TRUE(app->AddReminder(60, "x").is_null());
  EXPECT_FALSE(app->UpdateNote("note_1", "x"));
  EXPECT_FALSE(app->VaultExists());
  EXPECT_FALSE(app->IsVaultUnlocked());
  EXPECT_EQ(app->GetVaultEntries(), json::array());
  EXPECT_FALSE(app->CreateVault("Correct-Horse-42"));
  EXPECT_EQ(app->PasswordStrength("Abcdefg1!xyz"), 4);
  EXPECT_EQ(app->GeneratePass(20, true).size(), 20u);
}

TEST_F(AppPersonalTest, ForwardersAfterStartup) {
  auto app = makeApp();
  app->startup(&shell);
  auto note = app->CreateNote("hello");
  EXPECT_EQ(note["content"], "hello");
  EXPECT_TRUE(app->TogglePinNote(note["id"]));
  EXPECT_EQ(app->GetNotes()[0]["pinned"], true);

  auto timer = app->StartTimer(300, "");
  EXPECT_EQ(timer, (json{{"id", timer["id"]}, {"label", "5m"}, {"duration", 300}}));
  EXPECT_EQ(app->GetTimers()[0]["remaining"], 300);
  EXPECT_TRUE(app->CancelTimer(timer["id"]));

  auto rem = app->AddReminder(90, "tea");
  EXPECT_EQ(rem, (json{{"id", rem["id"]}, {"label", "tea"}, {"fireAt", clock->unixSeconds() + 90}}));
  EXPECT_EQ(app->GetReminders().size(), 1u);

  EXPECT_FALSE(app->VaultExists());
  ASSERT_TRUE(app->CreateVault("Correct-Horse-42"));
  ASSERT_TRUE(app->AddVaultEntry("Mail", "me", "pw-1", "", ""));
  auto entries = app->GetVaultEntries();
  EXPECT_EQ(entries[0]["password"], "\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022");
  EXPECT_FALSE(entries[0].contains("url"));
  EXPECT_EQ(app->GetVaultPassword(entries[0]["id"]), "pw-1");
  app->LockVault();
  EXPECT_EQ(app->AddVaultEntry("a", "b", "c", "", "").error(), "vault is locked");
}

TEST_F(AppPersonalTest, AtMost999ActiveTimersAndPendingReminders) {
  auto app = makeApp();
  app->startup(&shell);
  for (int i = 0; i < 999; ++i) {
    ASSERT_FALSE(app->StartTimer(600, "t").contains("error")) << i;
    ASSERT_FALSE(app->AddReminder(600, "r").contains("error")) << i;
  }
  auto refused = app->StartTimer(600, "t");
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_TRUE(refused["error"].is_string());
  auto refusedRem = app->AddReminder(600, "r");
  ASSERT_EQ(refusedRem.size(), 1u);
  EXPECT_TRUE(refusedRem["error"].is_string());
  EXPECT_EQ(app->GetTimers().size(), 999u);
  // A cancelled timer frees its place.
  app->CancelTimer(app->GetTimers()[0]["id"]);
  EXPECT_FALSE(app->StartTimer(600, "t").contains("error"));
}

TEST_F(AppPersonalTest, OlderVaultOpensWithTheLegacySecretSetting) {
  auto key = personal::deriveKeyLegacy("Correct-Horse-42", "fixed-for-test");
  auto sealed = personal::encrypt(R"([{"id":"pw_1","title":"Old","username":"u","password":"p","created":1,"updated":1}])", key);
  ASSERT_TRUE(sealed);
  ASSERT_TRUE(writeFile(dir / "vault.enc", *sealed));
  {
    auto app = makeApp();  // no setting: the older file reads like a wrong password
    app->startup(&shell);
    EXPECT_TRUE(app->VaultExists());
    EXPECT_EQ(app->UnlockVault("Correct-Horse-42").error(), "wrong password or corrupted vault");
  }
  Settings s;
  s.vaultLegacySecret = "fixed-for-test";
  auto app = makeApp(s);
  app->startup(&shell);
  ASSERT_TRUE(app->UnlockVault("Correct-Horse-42"));
  EXPECT_EQ(app->GetVaultPassword("pw_1"), "p");
}

// An unlocked vault is open only to the page that unlocked it: a reload or a second page finds
// it locked, and the key goes once the last page holding it is gone.
TEST_F(AppPersonalTest, VaultIsOpenOnlyToThePageThatUnlockedIt) {
  auto app = makeApp();
  app->startup(&shell);
  auto call = [&](const std::string& page, const std::string& method, json args = json::array()) {
    return app->callFromPage(page, method, args);
  };
  EXPECT_EQ(call("A", "UnlockVault", {"Correct-Horse-42"}).error(),
            "there is no vault yet: create one first");
  ASSERT_TRUE(call("A", "CreateVault", {"Correct-Horse-42"}));
  ASSERT_TRUE(call("A", "AddVaultEntry", {"Mail", "me", "pw-1", "", ""}));
  std::string id = (*call("A", "GetVaultEntries"))[0]["id"];

  EXPECT_EQ(*call("A", "IsVaultUnlocked"), true);
  for (const char* other : {"B", ""}) {
    SCOPED_TRACE(other);
    EXPECT_EQ(*call(other, "IsVaultUnlocked"), false);
    EXPECT_EQ(*call(other, "GetVaultEntries"), json::array());
    EXPECT_EQ(*call(other, "SearchVault", {"Mail"}), json::array());
    EXPECT_EQ(*call(other, "GetVaultPassword", {id}), "");
    EXPECT_EQ(call(other, "AddVaultEntry", {"x", "y", "z", "", ""}).error(), "vault is locked");
    EXPECT_EQ(call(other, "UpdateVaultEntry", {id, "x", "y", "z", "", ""}).error(), "vault is locked");
    EXPECT_EQ(call(other, "DeleteVaultEntry", {id}).error(), "vault is locked");
    // Locking from a page that never opened it leaves the opener's access alone.
    ASSERT_TRUE(call(other, "LockVault"));
    EXPECT_EQ(*call("A", "GetVaultPassword", {id}), "pw-1");
  }

  // A second page that unlocks holds it too; the key goes when the last holder is gone.
  ASSERT_TRUE(call("B", "UnlockVault", {"Correct-Horse-42"}));
  app->pageGone("A");
  EXPECT_EQ(*call("A", "IsVaultUnlocked"), false);
  EXPECT_EQ(*call("B", "GetVaultPassword", {id}), "pw-1");
  app->pageGone("B");
  EXPECT_EQ(*call("B", "IsVaultUnlocked"), false);
  ASSERT_TRUE(call("C", "UnlockVault", {"Correct-Horse-42"}));
  EXPECT_EQ(*call("C", "GetVaultPassword", {id}), "pw-1");
}

}  // namespace
}  // namespace tulvo
