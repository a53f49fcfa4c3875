/*
 * Checks timer queries, launch paths, RFC 3339 times and the TimerManager. In the manager tests
 * createTimer() stores a timer and opens the overlay, check() moves the countdown on and notifies
 * at the end, and load() carries running timers over a restart. Most of these run on one thread
 * with a clock moved by hand and background work done inline, so results can be compared exactly.
 * One test instead runs timers and reminders on real threads over a shared overlay, and looks at
 * the state once all work has drained.
 */
#include "personal/timer.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <thread>

#include "core/fileutil.hpp"
#include "core/task_pool.hpp"
#include "kill_during_save.hpp"
#include "os/fake/fake_os.hpp"
#include "personal/reminders.hpp"
#include "support/temp_home.hpp"

namespace tulvo::personal {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono;

// Unlike reminder queries, timers take fractions and a space before the unit: "1.5 h" is 1.5 *
// 3600 = 5400. The result is cut to whole seconds before the zero test, so "0.2s" is refused.
// Refused queries report 0 seconds and no label.
TEST(ParseTimerQuery, Table) {
  struct Case {
    std::string query;
    int64_t seconds;
    std::string label;
    bool ok;
  } cases[] = {
      {"timer 5m coffee", 300, "coffee", true},
      {"TIMER 1.5 h", 5400, "", true},
      {"timer 5 min tea", 300, "tea", true},
      {"timer 90sec", 90, "", true},
      {"timer 2 hours  stretch legs ", 7200, "stretch legs", true},
      {"Timer 10Seconds Egg", 10, "Egg", true},
      {"timer 1hr", 3600, "", true},
      {"timer 5", 0, "", false},         // no unit
      {"timer 0.2s", 0, "", false},      // nothing left after truncation
      {"timer 1.2.3m", 0, "", false},    // not a number
      {"timer5m", 0, "", false},         // no space
      {"timer 0m", 0, "", false},
      {"timer 5x", 0, "", false},
      {"timer 5mtea", 0, "", false},     // the label needs a space
      {"my timer 5m", 0, "", false},
      {"timer 99999999999999999999999h", 0, "", false},  // beyond integer seconds
  };
  for (const auto& c : cases) {
    auto q = parseTimerQuery(c.query);
    EXPECT_EQ(q.ok, c.ok) << c.query;
    EXPECT_EQ(q.seconds, c.seconds) << c.query;
    EXPECT_EQ(q.label, c.label) << c.query;
  }
}

// The first field of the result is true for a reminder. A timer path needs a bar and a whole
// number of seconds, while a reminder path may end after the number. Only the first bar separates,
// so "60|a|b" keeps "a|b" as its label.
TEST(TimerLaunchPath, Table) {
  using L = std::optional<TimerLaunch>;
  std::pair<std::string, L> cases[] = {
      {"90|tea", L{{false, 90, "tea"}}},
      {"60|a|b", L{{false, 60, "a|b"}}},
      {"0|x", std::nullopt},
      {"-5|x", std::nullopt},
      {"5m|x", std::nullopt},  // a timer needs a whole number
      {"timer_1700000000000", std::nullopt},
      {"remind:600|", L{{true, 600, ""}}},
      {"remind:600", L{{true, 600, ""}}},
      {"remind:30s|tea", L{{true, 30, "tea"}}},  // the integer at the start is read
      {"remind:x|tea", std::nullopt},
      {"remind:0|tea", std::nullopt},
      {"99999999999|x", std::nullopt},
  };
  for (const auto& [path, want] : cases) EXPECT_EQ(parseTimerLaunchPath(path), want) << path;
}

// Switches the time zone of the whole process until the end of the scope, so use it only while no
// other thread reads the environment or local time.
class ScopedTz {
 public:
  explicit ScopedTz(const char* tz) {
    // The old value is copied because setenv may invalidate the pointer from getenv. had_ tells an
    // unset variable from an empty one, so the destructor can restore either state.
    if (const char* old = std::getenv("TZ")) old_ = old, had_ = true;
    setenv("TZ", tz, 1);
    // The C library keeps its own copy of the zone; without tzset the conversion could go on using
    // the old one.
    tzset();
  }
  ~ScopedTz() {
    if (had_) setenv("TZ", old_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  std::string old_;
  bool had_ = false;
};

TEST(Rfc3339, LocalTimeWithOffsetAndTrimmedFraction) {
  // The 250 ms are printed as ".25" with trailing zeros cut; a whole second gets no fraction at
  // all.
  auto t = Clock::WallTime(seconds(1'700'000'000) + milliseconds(250));
  {
    ScopedTz tz("UTC0");
    EXPECT_EQ(formatRfc3339(t), "2023-11-14T22:13:20.25Z");
    EXPECT_EQ(formatRfc3339(Clock::WallTime(seconds(1'700'000'000))), "2023-11-14T22:13:20Z");
  }
  {
    // POSIX zone strings count hours west as positive, hence the minus sign for an eastern zone.
    ScopedTz tz("XYZ-2");  // two hours east of UTC
    EXPECT_EQ(formatRfc3339(t), "2023-11-15T00:13:20.25+02:00");
  }
  // The accepted texts all name the instant t: 00:13:20 at +02:00 and 17:13:20 at -05:00 are both
  // 22:13:20 UTC. Nine fraction digits pass and ten do not, and a time without an offset is
  // refused.
  struct Case {
    std::string text;
    bool ok;
  } cases[] = {
      {"2023-11-15T00:13:20.25+02:00", true},
      {"2023-11-14T22:13:20.250000000Z", true},
      {"2023-11-14T17:13:20.25-05:00", true},
      {"2023-11-14 22:13:20Z", false},
      {"2023-02-30T00:00:00Z", false},
      {"2023-11-14T22:13:20", false},
      {"2023-11-14T22:13:20.1234567890Z", false},
      {"9999-12-31T23:59:59Z", false},
      {"", false},
  };
  for (const auto& c : cases) {
    auto p = parseRfc3339(c.text);
    EXPECT_EQ(p.has_value(), c.ok) << c.text;
    if (p && c.ok) {
      EXPECT_EQ(*p, t) << c.text;
    }
  }
}

class TimerTest : public test::TempHomeTest {
 protected:
  fs::path dir = tempHome.dataDir();
  FakeClock clock;
  os::fake::FakeOs fos;
  Background inline_ = [](std::function<void()> f) { f(); };
  std::shared_ptr<Notifications> notes = std::make_shared<Notifications>(fos.notifier, inline_);

  std::unique_ptr<TimerManager> make() {
    return std::make_unique<TimerManager>(dir, clock, fos.overlay, notes, inline_,
                                          std::make_shared<StopSignal>());
  }
  // Moves the clock only; timers and overlay react at the next check().
  void tick(int secs = 1) { clock.advance(seconds(secs)); }
};

TEST_F(TimerTest, CountdownDrivesOverlayAndNotifiesOnce) {
  auto m = make();
  auto t = *m->createTimer(300, "");
  // An empty label is replaced by the duration as text, which is why "5m" appears twice in the
  // notification below.
  EXPECT_EQ(t.label, "5m");
  EXPECT_EQ(fos.overlay->calls(), (std::vector<std::string>{"show|5m|300|300"}));
  tick();
  m->check();
  EXPECT_EQ(fos.overlay->calls().back(), "update|5m|300|299");
  ASSERT_EQ(m->getTimers().size(), 1u);
  EXPECT_EQ(m->getTimers()[0], (TimerView{t.id, "5m", 300, 299, false}));
  // 1 + 299 reaches exactly 300 s, so a timer must finish at its end time and not a second later.
  tick(299);
  m->check();
  m->check();  // a second pass does not notify again
  EXPECT_EQ(
      fos.notifier->notes(),
      (std::vector<os::fake::FakeNotifier::Note>{{"Tulvo Timer", "Timer finished: 5m (5m)"}}));
  EXPECT_EQ(m->getTimers()[0].remaining, 0);
  EXPECT_TRUE(m->getTimers()[0].done);
  EXPECT_EQ(m->activeCount(), 0u);
  // Finished timers stay in the list until this call removes them.
  m->clearDoneTimers();
  EXPECT_TRUE(m->getTimers().empty());
}

TEST_F(TimerTest, TwoFinishingTogetherShowTheLaterThenHide) {
  auto m = make();
  m->createTimer(2, "a");
  m->createTimer(2, "b");
  tick(2);
  m->check();
  EXPECT_EQ(fos.notifier->notes().size(), 2u);
  // Both timers end in the same check. The one created later is shown at 0 for that check, and the
  // overlay closes at the next one.
  EXPECT_EQ(fos.overlay->calls().back(), "update|b|2|0");
  EXPECT_TRUE(fos.overlay->running());
  tick();
  m->check();
  EXPECT_FALSE(fos.overlay->running());
}

TEST_F(TimerTest, SoonestTimerLeadsTheOverlayEarlierWinsTies) {
  auto m = make();
  m->createTimer(100, "long");
  m->createTimer(50, "short");
  m->createTimer(50, "tie");
  tick();
  m->check();
  // "short" and "tie" end together, so the one created first leads, with 50 - 1 = 49 s left.
  EXPECT_EQ(fos.overlay->calls().back(), "update|short|50|49");
}

TEST_F(TimerTest, ClosedOverlayIsNotReopenedByUpdates) {
  auto m = make();
  m->createTimer(60, "x");
  fos.overlay->click();
  tick();
  m->check();
  EXPECT_FALSE(fos.overlay->running());
  // Creating a timer opens the overlay again after the user has closed it; a countdown update does
  // not.
  m->createTimer(30, "y");
  EXPECT_TRUE(fos.overlay->running());
}

TEST_F(TimerTest, CancelHidesWhenNothingRuns) {
  auto m = make();
  auto a = *m->createTimer(60, "a");
  auto b = *m->createTimer(90, "b");
  EXPECT_FALSE(*m->cancelTimer("timer_0"));
  EXPECT_TRUE(*m->cancelTimer(a.id));
  EXPECT_TRUE(fos.overlay->running());
  EXPECT_TRUE(*m->cancelTimer(b.id));
  EXPECT_FALSE(fos.overlay->running());
}

TEST_F(TimerTest, RestartCarriesRunningTimersOver) {
  std::string keptId;
  {
    auto m = make();
    keptId = m->createTimer(600, "ten")->id;
    // This gap also counts against the first timer: 600 - 0.005 - 240 leaves 359.995 s, which is
    // read as 359 below.
    clock.advance(milliseconds(5));
    m->createTimer(60, "short");
  }
  tick(240);
  // The first manager left the overlay open. Closing it here lets the later check show whether
  // load() opens it.
  fos.overlay->hide();
  auto m = make();
  m->load();
  auto timers = m->getTimers();
  ASSERT_EQ(timers.size(), 1u);
  EXPECT_EQ(timers[0].id, keptId);
  EXPECT_EQ(timers[0].remaining, 359);  // 600 - 240, truncated below the exact boundary
  EXPECT_TRUE(fos.notifier->notes().empty()) << "a timer that ran out meanwhile goes silently";
  EXPECT_FALSE(fos.overlay->running()) << "carried-over timers do not open the overlay";
  // Written again at once, and counting on across a second restart.
  tick(60);
  auto again = make();
  again->load();
  ASSERT_EQ(again->getTimers().size(), 1u);
  // About 299.995 s remain, so the test accepts 299 or 300 instead of depending on rounding.
  EXPECT_LE(again->getTimers()[0].remaining, 300);
  EXPECT_GE(again->getTimers()[0].remaining, 299);
}

TEST_F(TimerTest, CarriedOverTimersStayStoredUntilTheirSaveRuns) {
  {
    auto m = make();
    m->createTimer(600, "ten");
  }
  // A process killed right after start: the background save never runs.
  Background never = [](std::function<void()>) {};
  TimerManager m(dir, clock, fos.overlay, notes, never, std::make_shared<StopSignal>());
  // Whatever load() wants to write back is dropped here. The next manager can find the timer only
  // if load() left the stored file in place until its replacement was written.
  m.load();
  ASSERT_EQ(m.getTimers().size(), 1u);
  auto again = make();
  again->load();
  EXPECT_EQ(again->getTimers().size(), 1u) << "the stored file must survive the load";
}

TEST_F(TimerTest, KilledDuringSavesLeavesAReadableFile) {
  std::unique_ptr<TimerManager> child;
  killDuringSaves(
      6,
      [&](int i) {
        if (i == 0) child = make();
        // An hour on a clock that stands still keeps these timers from running out before the
        // check loads them.
        child->createTimer(3600, std::string(2000, 'l'));
      },
      [&] {
        auto m = make();
        m->load();  // reads, deletes, and writes back what it kept
        EXPECT_FALSE(m->getTimers().empty());
      });
}

// Page calls, the check loops and background saves on real threads at once (run under TSan).
TEST_F(TimerTest, ConcurrentCallsChecksAndSaves) {
  // Declared before the managers that submit to it, so it is destroyed after them.
  TaskPool pool(2, 64);
  Background bg = [&](std::function<void()> f) { pool.submit(std::move(f)); };
  auto n = std::make_shared<Notifications>(fos.notifier, bg);
  TimerManager timers(dir, clock, fos.overlay, n, bg, std::make_shared<StopSignal>());
  ReminderManager reminders(dir, clock, fos.overlay, n, bg, std::make_shared<StopSignal>(),
                            [&](Clock::MonoTime t) { timers.holdOverlayUntil(t); });
  constexpr int kPerThread = 200;
  std::vector<std::thread> threads;
  for (int w = 0; w < 3; ++w) {
    // w is copied because the loop goes on changing it. The rest may be taken by reference, as all
    // threads are joined before the test ends.
    threads.emplace_back([&, w] {
      for (int i = 0; i < kPerThread; ++i) {
        auto t = *timers.createTimer(1 + i % 3, "t");
        auto r = *reminders.add(1 + i % 2, "r");
        // The three workers cancel on different remainders of 4, each a quarter of its 200 rounds,
        // so cancels mix with timers left to run out.
        if (i % 4 == w) {
          timers.cancelTimer(t.id);
          reminders.cancel(r.id);
        }
        (void)timers.getTimers();
        (void)reminders.getAll();
      }
    });
  }
  threads.emplace_back([&] {
    for (int i = 0; i < 50; ++i) {
      // 50 steps of 200 ms make 10 s, so timers of 1 to 3 s can finish while others are still
      // being created.
      clock.advance(milliseconds(200));
      timers.check();
      reminders.check();
      timers.clearDoneTimers();
    }
  });
  for (auto& t : threads) t.join();
  // With the threads joined, 10 s outlasts the longest timer. The first reminder check fires what
  // is left, and the second, 10 s later, takes the fired entries off the list.
  clock.advance(seconds(10));
  timers.check();
  reminders.check();
  clock.advance(seconds(10));
  reminders.check();
  pool.drain();
  EXPECT_EQ(timers.activeCount(), 0u);
  EXPECT_EQ(reminders.pendingCount(), 0u);
  EXPECT_TRUE(reminders.getAll().empty());
  // Checks do not save; whatever the last save wrote has run out by the next start.
  auto next = make();
  // The last save may still hold timers, but each has ended by now and load() drops those.
  next->load();
  EXPECT_TRUE(next->getTimers().empty());
}

TEST_F(TimerTest, HeldOverlayIsLeftAlone) {
  auto m = make();
  m->createTimer(60, "t");
  m->holdOverlayUntil(clock.monotonic() + seconds(5));
  size_t before = fos.overlay->calls().size();
  tick();
  m->check();
  EXPECT_EQ(fos.overlay->calls().size(), before);
  tick(5);
  m->check();
  // The hold of 5 s is over at second 6, and the countdown went on beneath it: 60 - 6 = 54.
  EXPECT_EQ(fos.overlay->calls().back(), "update|t|60|54");
}

}  // namespace
}  // namespace tulvo::personal
