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
  EXPECT_TRUE(app->StartTimer(60, "x")->is_null());
  EXPECT_TRUE(app->AddReminder(60, "x")->is_null());
  EXPECT_FALSE(*app->UpdateNote("note_1", "x"));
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
  auto note = *app->CreateNote("hello");
  EXPECT_EQ(note["content"], "hello");
  EXPECT_TRUE(*app->TogglePinNote(note["id"]));
  EXPECT_EQ(app->GetNotes()[0]["pinned"], true);

  auto timer = *app->StartTimer(300, "");
  EXPECT_EQ(timer, (json{{"id", timer["id"]}, {"label", "5m"}, {"duration", 300}}));
  EXPECT_EQ(app->GetTimers()[0]["remaining"], 300);
  EXPECT_TRUE(*app->CancelTimer(timer["id"]));

  auto rem = *app->AddReminder(90, "tea");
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
  // 998 of each carried over from the last run (each call saves before it answers: making them
  // all through the page would spend the test on writes), then one more through the page.
  json timers = json::array(), reminders = json::array();
  for (int i = 0; i < 998; ++i) {
    timers.push_back({{"id", "timer_" + std::to_string(i)}, {"label", "t"}, {"duration", 600},
                      {"startedAt", personal::formatRfc3339(clock->now())}, {"done", false}});
    reminders.push_back({{"id", "rem_" + std::to_string(i)}, {"label", "r"}, {"fireAt", clock->unixSeconds() + 600},
                         {"fired", false}});
  }
  ASSERT_TRUE(writeFile(dir / "timers.json", timers.dump()));
  ASSERT_TRUE(writeFile(dir / "reminders.json", reminders.dump()));
  auto app = makeApp();
  app->startup(&shell);
  ASSERT_EQ(app->GetTimers().size(), 998u);
  ASSERT_FALSE(app->StartTimer(600, "t")->contains("error"));
  ASSERT_FALSE(app->AddReminder(600, "r")->contains("error"));
  auto refused = *app->StartTimer(600, "t");
  ASSERT_EQ(refused.size(), 1u);
  EXPECT_TRUE(refused["error"].is_string());
  auto refusedRem = *app->AddReminder(600, "r");
  ASSERT_EQ(refusedRem.size(), 1u);
  EXPECT_TRUE(refusedRem["error"].is_string());
  EXPECT_EQ(app->GetTimers().size(), 999u);
  // A cancelled timer frees its place.
  ASSERT_TRUE(app->CancelTimer(app->GetTimers()[0]["id"]));
  EXPECT_FALSE(app->StartTimer(600, "t")->contains("error"));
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

}  // namespace
}  // namespace tulvo
