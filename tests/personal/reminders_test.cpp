/*
 * Checks how reminder text is parsed and how ReminderManager stores, fires, cancels and reloads
 * reminders, using a fake clock, overlay and notifier. Parsing is tested with tables of input and
 * expected result. The manager tests share one data folder and one clock: they add a reminder,
 * move the clock by hand and then call check() themselves, the step that makes a due reminder act.
 * A second manager built on the same folder and told to load() plays the part of a restart.
 */
#include "personal/reminders.hpp"

#include <gtest/gtest.h>

#include "core/fileutil.hpp"
#include "kill_during_save.hpp"
#include "os/fake/fake_os.hpp"
#include "personal/timer.hpp"
#include "support/temp_home.hpp"

namespace tulvo::personal {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;
using Note = os::fake::FakeNotifier::Note;

// The two large hour rows bracket the accepted range: 596523h is 596523 × 3600 = 2147482800
// seconds and passes, while 600000h would be 2160000000 and is refused. The largest signed 32-bit
// value, 2147483647, lies between them.
TEST(ParseReminderQuery, Table) {
  struct Case {
    std::string query;
    int64_t seconds;
    std::string label;
    bool ok;
  } cases[] = {
      {"remind 30m call John", 1800, "call John", true},
      {"reminder 2h", 7200, "", true},
      {"rem 45s tea", 45, "tea", true},
      {"remind 5minutes tea", 300, "tea", true},  // the longer unit word wins
      {"remind 5mins tea", 5, "tea", true},       // only the one-letter unit ends "5mins"
      {"remind 1.5h x", 3600, "x", true},         // the integer before the dot
      {"REMIND 10SEC Call Mum", 10, "Call Mum", true},
      {"  remind   2hr   stretch  ", 7200, "  stretch", true},
      {"remind 10 sec x", 0, "", false},  // the duration is one word
      {"remind 0m x", 0, "", false},
      {"remind -5m x", 0, "", false},
      {"reminder", 0, "", false},
      {"remind     ", 0, "", false},
      {"reminders 5m", 0, "", false},
      {"remind later", 0, "", false},
      {"remind 99999999999999999999m x", 0, "", false},
      // Plain-language forms.
      {"remind me in 10 minutes to stand up", 600, "stand up", true},
      {"Remind me in 1 hour and 30 minutes to Call Ann", 5400, "Call Ann", true},
      {"remind me to stand up in half an hour", 1800, "stand up", true},
      {"remind me to pay rent in 2 days", 172800, "pay rent", true},
      {"remind me in an hour", 3600, "", true},
      {"in 10 minutes stand up", 600, "stand up", true},
      {"in 5m to call Bo", 300, "call Bo", true},
      {"in 1h 15m remind me to stretch", 4500, "stretch", true},
      {"after 90 seconds tea", 90, "tea", true},
      {"remind 5m to leave in 10 minutes", 300, "to leave in 10 minutes", true},  // keyword first
      {"remind me to check in later", 0, "", false},  // "in" with no duration after it
      {"in the morning call Ann", 0, "", false},
      {"in 0 minutes x", 0, "", false},
      {"in 10 parsecs x", 0, "", false},
      {"in 99999999999 weeks x", 0, "", false},  // too many digits to be a count
      {"in 999999999 weeks x", 0, "", false},  // more than a reminder can hold
      {"remind 600000h x", 0, "", false},
      {"remind 596523h x", 2147482800, "x", true},
  };
  for (const auto& c : cases) {
    auto q = parseReminderQuery(c.query);
    EXPECT_EQ(q.ok, c.ok) << c.query;
    // A refused query must also come back with zero seconds and an empty label, so no half-parsed
    // value is left in the result.
    EXPECT_EQ(q.seconds, c.seconds) << c.query;
    EXPECT_EQ(q.label, c.label) << c.query;
  }
}

// A space is accepted here (`3 min` is 180), unlike in `remind 10 sec x`. There is no error flag:
// 0 stands for a missing number, a missing unit or a unit this parser does not take, such as the
// `d` of `5d`.
TEST(ParseDurationString, Table) {
  std::pair<std::string, int64_t> cases[] = {
      {"30m", 1800},  {"2hours", 7200}, {"1hour", 3600}, {"90s", 90},
      {"3 min", 180}, {"+4h", 14400},   {"1second", 1},  {"m", 0},
      {"10", 0},      {"abc m", 0},     {"", 0},         {"5d", 0},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(parseDurationString(text), want) << text;
}

class RemindersTest : public test::TempHomeTest {
 protected:
  fs::path dir = tempHome.dataDir();
  FakeClock clock;
  os::fake::FakeOs fos;
  // Runs background work at once on the calling thread, so the tests need no waiting. It must stay
  // declared above `notes`, whose initialiser uses it.
  Background inline_ = [](std::function<void()> f) { f(); };
  std::shared_ptr<Notifications> notes = std::make_shared<Notifications>(fos.notifier, inline_);
  std::optional<Clock::MonoTime> flashedUntil;

  // Does not call load(): a test that wants the stored reminders has to do so itself.
  std::unique_ptr<ReminderManager> make() {
    return std::make_unique<ReminderManager>(dir, clock, fos.overlay, notes, inline_,
                                             std::make_shared<StopSignal>(),
                                             [this](Clock::MonoTime t) { flashedUntil = t; });
  }
};

TEST_F(RemindersTest, DueReminderAlertsThenFlashEndsThenLeavesTheList) {
  auto m = make();
  auto r = *m->add(30, "it's 'tea' time");
  EXPECT_EQ(r.fireAt, clock.unixSeconds() + 30);
  EXPECT_EQ(r.id, "rem_" + std::to_string(clock.unixMillis()));
  // At 29 seconds nothing may happen and at exactly 30 the reminder fires, so the due time itself
  // counts as due.
  clock.advance(seconds(29));
  m->check();
  EXPECT_TRUE(fos.notifier->notes().empty());
  clock.advance(seconds(1));
  m->check();
  EXPECT_EQ(fos.overlay->calls(),
            (std::vector<std::string>{"show|\U0001F514 it's 'tea' time|5|0"}));
  EXPECT_EQ(fos.notifier->beeps(), 1);
  EXPECT_EQ(fos.notifier->notes(), (std::vector<Note>{{"Tulvo Reminder", "it's 'tea' time"}}));
  EXPECT_EQ(flashedUntil, clock.monotonic() + seconds(5));
  ASSERT_EQ(m->getAll().size(), 1u);
  EXPECT_TRUE(m->getAll()[0].fired);
  EXPECT_EQ(m->pendingCount(), 0u);
  for (int s = 1; s <= 4; ++s) {
    clock.advance(seconds(1));
    m->check();
    EXPECT_TRUE(fos.overlay->running()) << s;
  }
  // Counted from the add, the reminder fires at 30 s, the overlay stops at 35 s and the entry
  // leaves the list at 36 s.
  clock.advance(seconds(1));
  m->check();
  EXPECT_FALSE(fos.overlay->running());
  EXPECT_EQ(m->getAll().size(), 1u) << "fired reminders stay listed about six seconds";
  clock.advance(seconds(1));
  m->check();
  EXPECT_TRUE(m->getAll().empty());
  EXPECT_EQ(fos.notifier->notes().size(), 1u) << "fires once";
}

TEST_F(RemindersTest, EmptyLabelShowsReminder) {
  auto m = make();
  m->add(1, "");
  clock.advance(seconds(1));
  m->check();
  EXPECT_EQ(fos.overlay->label(), "\U0001F514 Reminder");
  EXPECT_EQ(fos.notifier->notes(), (std::vector<Note>{{"Tulvo Reminder", "Reminder"}}));
}

TEST_F(RemindersTest, CancelAndUnknownId) {
  auto m = make();
  auto r = *m->add(60, "x");
  // The dereferenced result is the answer itself: an unknown id gives false, not an error.
  EXPECT_FALSE(*m->cancel("rem_0"));
  EXPECT_TRUE(*m->cancel(r.id));
  clock.advance(seconds(60));
  m->check();
  EXPECT_TRUE(fos.notifier->notes().empty());
  EXPECT_EQ(readFile(dir / "reminders.json"), "[]");
}

TEST_F(RemindersTest, RestartKeepsFutureDropsPastSilently) {
  {
    auto m = make();
    m->add(600, "later");
    // Ids are made from the clock's milliseconds, so this step gives the second reminder a
    // different one.
    clock.advance(milliseconds(3));
    m->add(60, "missed");
  }
  // The clock now stands at about 120 s: `missed` was due at 60 s and is dropped, `later` is due
  // at 600 s and stays.
  clock.advance(seconds(120));
  auto m = make();
  m->load();
  auto all = m->getAll();
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].label, "later");
  m->check();
  EXPECT_TRUE(fos.notifier->notes().empty());
  auto again = make();  // the kept reminder was written back at once
  again->load();
  EXPECT_EQ(again->getAll().size(), 1u);
}

TEST_F(RemindersTest, KilledDuringSavesLeavesAReadableFile) {
  std::unique_ptr<ReminderManager> child;
  killDuringSaves(
      6,
      [&](int i) {
        // Created inside the forked process, so the parent's copy of the pointer stays null and
        // each round starts with a new manager.
        if (i == 0) child = make();
        child->add(3600, std::string(2000, 'r'));
      },
      [&] {
        auto m = make();
        m->load();
        // The kill comes only after at least one finished save, so an empty list would mean that
        // stored reminders were lost.
        EXPECT_FALSE(m->getAll().empty());
      });
}

TEST_F(RemindersTest, ReminderTakesOverARunningTimersOverlay) {
  auto timers = std::make_unique<TimerManager>(dir, clock, fos.overlay, notes, inline_,
                                               std::make_shared<StopSignal>());
  auto m = std::make_unique<ReminderManager>(
      dir, clock, fos.overlay, notes, inline_, std::make_shared<StopSignal>(),
      [&](Clock::MonoTime t) { timers->holdOverlayUntil(t); });
  timers->createTimer(600, "pasta");
  m->add(2, "call");
  clock.advance(seconds(2));
  // The reminder is checked before the timers so that its callback has set the hold by the time
  // the timers look at the overlay. It fires at 2 s and holds until 7 s; the loop covers 3 to 6 s.
  m->check();
  timers->check();
  for (int s = 0; s < 4; ++s) {
    clock.advance(seconds(1));
    m->check();
    timers->check();
    EXPECT_EQ(fos.overlay->label(), "\U0001F514 call") << s;
  }
  clock.advance(seconds(1));
  m->check();
  timers->check();
  EXPECT_FALSE(fos.overlay->running());
  EXPECT_EQ(timers->activeCount(), 1u) << "the timer goes on without the overlay";
}

}  // namespace
}  // namespace tulvo::personal
