/*
 * Parses typed and stored timer text, reads and writes timestamps, and runs the countdown list on
 * top of CountdownList. A timer carries two starts: a wall-clock one that goes to disk and a
 * monotonic one that the countdown is measured from; loading rebuilds the second from the first.
 * createTimer and cancelTimer change the list through addSaved and removeSaved, while check marks
 * run-out timers done and decides what the overlay shows. The list, hideAt_ and holdUntil_ are
 * shared under mu_.
 */
#include "personal/timer.hpp"

#include <re2/re2.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <system_error>

#include "core/fileutil.hpp"
#include "core/logger.hpp"
#include "core/strutil.hpp"
#include "personal/list_store.hpp"

namespace tulvo::personal {

namespace fs = std::filesystem;
using namespace std::chrono;

// "timer 1.5h tea" gives value 1.5, factor 3600, so 5400 seconds with the label "tea". Any refusal
// answers the default TimerQuery, whose ok is false.
TimerQuery parseTimerQuery(std::string_view query) {
  static const RE2 re(
      R"((?i)^timer\s+([\d.]+)\s*(s|sec|seconds?|m|min|minutes?|h|hr|hours?)(?:\s+(.+))?$)");
  std::string num, unit, label;
  if (!RE2::FullMatch(re2::StringPiece(query.data(), query.size()), re, &num, &unit, &label))
    return {};
  errno = 0;
  char* end = nullptr;
  double value = std::strtod(num.c_str(), &end);
  // The pattern lets any mix of digits and dots through, so strtod has the last word: "1.2.3"
  // stops at the second dot and "." converts nothing, and both are refused. ERANGE catches numbers
  // too large or too small for a double.
  if (end == num.c_str() || *end != '\0' || errno == ERANGE || !(value > 0)) return {};
  double factor = 1;
  // The first letter decides the unit, since the pattern admits no others. Setting bit 0x20 folds
  // ASCII capitals, which the case-insensitive pattern accepts.
  switch (unit[0] | 0x20) {
    case 'm': factor = 60; break;
    case 'h': factor = 3600; break;
    default: break;
  }
  // Fractions of a second are dropped: "1.5s" becomes 1, and "0.5s" becomes 0 and is refused
  // below.
  double secs = std::trunc(value * factor);
  // Beyond this the count no longer fits the timer's integer seconds.
  if (secs < 1 || secs >= 9.2e18) return {};
  return {int64_t(secs), std::string(trim(label)), true};
}

// "remind:300|tea" is a reminder of 300 seconds labelled "tea", and "300|tea" is a timer. The
// label is everything after the first bar, so it may contain bars itself.
std::optional<TimerLaunch> parseTimerLaunchPath(std::string_view path) {
  constexpr std::string_view kRemind = "remind:";
  // The page's timer and reminder calls take a 32-bit count of seconds.
  constexpr int64_t kMaxSeconds = INT32_MAX;
  if (startsWith(path, kRemind)) {
    std::string_view rest = path.substr(kRemind.size());
    auto bar = rest.find('|');
    // Without a bar, substr(0, npos) hands over the whole rest, so a reminder may come without a
    // label. 0 stands for a missing number and fails the range check.
    int64_t secs = parseIntegerPrefix(rest.substr(0, bar)).value_or(0);
    if (secs <= 0 || secs > kMaxSeconds) return std::nullopt;
    return TimerLaunch{true, secs,
                       bar == std::string_view::npos ? "" : std::string(rest.substr(bar + 1))};
  }
  // Here the bar is required, unlike in the reminder form; a timer id has none and so starts
  // nothing.
  auto bar = path.find('|');
  if (bar == std::string_view::npos) return std::nullopt;
  auto secs = parseIntegerStrict(path.substr(0, bar));
  if (!secs || *secs <= 0 || *secs > kMaxSeconds) return std::nullopt;
  return TimerLaunch{false, *secs, std::string(path.substr(bar + 1))};
}

std::string formatRfc3339(Clock::WallTime t) {
  auto ns = duration_cast<nanoseconds>(t.time_since_epoch()).count();
  int64_t secs = ns / 1'000'000'000, frac = ns % 1'000'000'000;
  // Division rounds toward zero, so an instant before 1970 can leave a negative fraction: -1.5 s
  // splits into -1 and -500,000,000, which becomes -2 and 500,000,000.
  if (frac < 0) {
    frac += 1'000'000'000;
    --secs;
  }
  time_t tt = time_t(secs);
  struct tm lt{};
#ifdef _WIN32
  localtime_s(&lt, &tt);
  // The C runtime's tm has no offset field: local wall time read back as UTC, minus the instant.
  struct tm copy = lt;
  long off = long(_mkgmtime(&copy) - tt);
#else
  localtime_r(&tt, &lt);
  long off = lt.tm_gmtoff;
#endif
  std::string out = strformat("%04d-%02d-%02dT%02d:%02d:%02d", lt.tm_year + 1900, lt.tm_mon + 1,
                              lt.tm_mday, lt.tm_hour, lt.tm_min, lt.tm_sec);
  if (frac) {
    // Padding to nine digits keeps leading zeros: 50,000,000 ns prints as "050000000" and ends as
    // ".05".
    std::string f = strformat("%09lld", (long long)frac);
    while (!f.empty() && f.back() == '0') f.pop_back();
    out += "." + f;
  }
  if (off == 0) return out + "Z";
  // The sign is taken off first so that hours and minutes both come out positive: -12600 becomes
  // "-03:30".
  char sign = off < 0 ? '-' : '+';
  off = std::labs(off);
  return out + strformat("%c%02ld:%02ld", sign, off / 3600, (off % 3600) / 60);
}

// The first 19 characters have fixed places; after them come an optional fraction and a required
// zone.
std::optional<Clock::WallTime> parseRfc3339(std::string_view s) {
  // Reads exactly n digits at pos and checks the length itself, so callers may ask beyond the end
  // of the text.
  auto digits = [&](size_t pos, size_t n, int& out) {
    if (pos + n > s.size()) return false;
    out = 0;
    for (size_t i = pos; i < pos + n; ++i) {
      if (s[i] < '0' || s[i] > '9') return false;
      out = out * 10 + (s[i] - '0');
    }
    return true;
  };
  int Y, M, D, h, m, sec;
  // The size test stands before the first direct index; only the digits call ahead of it does its
  // own bounds check.
  if (!digits(0, 4, Y) || s.size() < 19 || s[4] != '-' || !digits(5, 2, M) || s[7] != '-' ||
      !digits(8, 2, D) || s[10] != 'T' || !digits(11, 2, h) || s[13] != ':' || !digits(14, 2, m) ||
      s[16] != ':' || !digits(17, 2, sec))
    return std::nullopt;
  year_month_day ymd{year{Y}, month{unsigned(M)}, day{unsigned(D)}};
  // ok() refuses days the calendar lacks, such as 30 February. A leap second written as 60 is
  // refused too.
  if (!ymd.ok() || h > 23 || m > 59 || sec > 59) return std::nullopt;
  size_t i = 19;
  int64_t nanos = 0;
  if (i < s.size() && s[i] == '.') {
    size_t start = ++i;
    // The first fraction digit is worth 100,000,000 ns, so ".25" adds 200,000,000 and 50,000,000.
    // A tenth digit is refused, as it would be finer than a nanosecond.
    int64_t scale = 100'000'000;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      if (i - start >= 9) return std::nullopt;
      nanos += (s[i] - '0') * scale;
      scale /= 10;
      ++i;
    }
    if (i == start) return std::nullopt;
  }
  int64_t offset = 0;
  if (i < s.size() && s[i] == 'Z') {
    ++i;
  } else if (i < s.size() && (s[i] == '+' || s[i] == '-')) {
    int oh, om;
    if (!digits(i + 1, 2, oh) || i + 3 >= s.size() || s[i + 3] != ':' || !digits(i + 4, 2, om) ||
        oh > 23 || om > 59)
      return std::nullopt;
    // The offset is later subtracted to reach UTC: 12:00+02:00 has offset 7200 and means 10:00Z.
    offset = (oh * 3600 + om * 60) * (s[i] == '-' ? -1 : 1);
    i += 6;
  } else {
    return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  int64_t secs =
      int64_t(sys_days(ymd).time_since_epoch().count()) * 86400 + h * 3600 + m * 60 + sec - offset;
  // Nanosecond instants in 64 bits, and differences between them, must not overflow.
  if (secs < -4'000'000'000LL || secs > 4'000'000'000LL) return std::nullopt;
  return Clock::WallTime(
      duration_cast<Clock::WallTime::duration>(seconds(secs) + nanoseconds(nanos)));
}

void to_json(json& j, const Timer& t) {
  j = json{{"id", t.id},
           {"label", t.label},
           {"duration", t.duration},
           {"startedAt", formatRfc3339(t.startedAt)},
           {"done", t.done}};
}

void to_json(json& j, const TimerView& v) { j = recordToJson(v); }

TimerManager::TimerManager(fs::path dataDir, const Clock& clock,
                           std::shared_ptr<os::OverlayWindow> overlay,
                           std::shared_ptr<Notifications> notifications, Background background,
                           std::shared_ptr<StopSignal> stop)
    : CountdownList(dataDir / "timers.json", "timers", "timer_", clock, std::move(overlay),
                    std::move(notifications), std::move(background), std::move(stop)) {}

// The shutdown belongs here, not in the base destructor: the loop calls check, and after this body
// the overlay times and the overrides are gone.
TimerManager::~TimerManager() { shutdown(); }

// Measured on the monotonic clock, so setting the system time does not shift a running timer.
// Negative once the timer has overrun.
double TimerManager::remainingSeconds(const Timer& t, Clock::MonoTime mono) const {
  double elapsed = duration<double>(mono - t.startedMono).count();
  return double(t.duration) - elapsed;
}

// Drops the fraction and clamps at both ends, because converting a double outside the int64_t
// range is undefined.
static int64_t wholeSeconds(double v) {
  if (!(v > 0)) return 0;
  if (v >= 9.2e18) return INT64_MAX;
  return int64_t(v);
}

Result<Timer> TimerManager::createTimer(int64_t secs, std::string label) {
  if (label.empty()) label = formatDuration(secs);
  Timer t;
  t.label = label;
  t.duration = secs;
  t.startedAt = clock_.now();
  t.startedMono = clock_.monotonic();
  // The save comes before the overlay, so a timer that could not be stored never opens the strip.
  if (auto st = addSaved(t); !st) return fail(st.error());
  {
    std::unique_lock lk(mu_);
    hideAt_.reset();  // a fresh countdown keeps the strip open
  }
  if (overlay_) {
    // The task holds its own reference to the overlay, so the window object lives until the task
    // has run.
    background_([o = overlay_, label, secs] {
      // The strip is extra: without it the timer still runs and its notification comes.
      if (auto st = o->show(label, secs, secs); !st)
        writeLog(kError, "timers: overlay: %s", st.error().c_str());
    });
  }
  return t;
}

std::vector<TimerView> TimerManager::getTimers() const {
  // One clock reading serves all rows. A timer that ran out since the last check shows 0 remaining
  // while done is still false.
  auto mono = clock_.monotonic();
  std::shared_lock lk(mu_);
  std::vector<TimerView> out;
  out.reserve(items_.size());
  for (const auto& t : items_)
    out.push_back({t.id, t.label, t.duration, wholeSeconds(remainingSeconds(t, mono)), t.done});
  return out;
}

Result<bool> TimerManager::cancelTimer(const std::string& id) {
  bool hide = false;
  // An empty list counts as having no running timer, so cancelling the last one also closes the
  // strip. An unknown id or a failed save returns below without touching it.
  auto removed = removeSaved(id, [&] {
    hide = std::none_of(items_.begin(), items_.end(), [](const Timer& t) { return !t.done; });
  });
  if (!removed || !*removed) return removed;
  if (hide && overlay_) background_([o = overlay_] { o->hide(); });
  return true;
}

// Needs no save: storedList leaves done timers out anyway.
void TimerManager::clearDoneTimers() {
  std::unique_lock lk(mu_);
  std::erase_if(items_, [](const Timer& t) { return t.done; });
}

size_t TimerManager::activeCount() const {
  std::shared_lock lk(mu_);
  return size_t(
      std::count_if(items_.begin(), items_.end(), [](const Timer& t) { return !t.done; }));
}

// A hold can be lengthened but not shortened: with one until second 10, a call for second 5
// changes nothing.
void TimerManager::holdOverlayUntil(Clock::MonoTime until) {
  std::unique_lock lk(mu_);
  if (!holdUntil_ || *holdUntil_ < until) holdUntil_ = until;
}

// Works in two steps: under mu_ it updates the timers and notes what to show, then with the lock
// released it queues the hide and the "Done" update and sends notifications.
void TimerManager::check() {
  struct Finished {
    std::string label;
    int64_t duration;
  };
  std::vector<Finished> finished;
  std::optional<Finished> showDone;
  bool hideNow = false;
  auto mono = clock_.monotonic();
  {
    std::unique_lock lk(mu_);
    if (hideAt_ && mono >= *hideAt_) {
      hideAt_.reset();
      hideNow = true;
    }
    // During a reminder's flash the strip is not ours: no updates, and its close is the reminder's.
    bool held = holdUntil_ && mono < *holdUntil_;
    if (held) {
      hideAt_.reset();
      hideNow = false;
    }
    const Timer* soonest = nullptr;
    int64_t soonestRemaining = 0;
    for (auto& t : items_) {
      if (t.done) continue;
      // Runs during a hold as well, so a timer still finishes and notifies while the strip belongs
      // to a reminder.
      double rem = remainingSeconds(t, mono);
      if (rem > 0) {
        int64_t r = wholeSeconds(rem);
        // Compared in whole seconds, so with 4.9 and 4.2 left both count as 4 and the earlier one
        // in the list stays on the strip.
        if (!soonest || r < soonestRemaining) {
          soonest = &t;
          soonestRemaining = r;
        }
      } else {
        t.done = true;
        finished.push_back({t.label, t.duration});
      }
    }
    if (soonest && !held) {
      // Stays inside the lock because soonest points into items_.
      if (overlay_) overlay_->update(soonest->label, soonest->duration, soonestRemaining);
    } else if (!soonest && !held && !finished.empty()) {
      // The last one to run out shows "Done" for a second, then the strip closes.
      showDone = finished.back();
      // A later check hides the strip once this time is reached, unless a new timer or a hold
      // clears it first.
      hideAt_ = mono + seconds(1);
    }
  }
  if (overlay_ && hideNow) background_([o = overlay_] { o->hide(); });
  if (overlay_ && showDone)
    background_([o = overlay_, d = *showDone] { o->update(d.label, d.duration, 0); });
  if (notifications_)
    for (const auto& f : finished) notifications_->showTimerNotification(f.label, f.duration);
}

// Takes mu_ itself, so it must not be called by a thread already holding it.
json TimerManager::storedList() const {
  json arr = json::array();
  std::shared_lock lk(mu_);
  for (const auto& t : items_)
    if (!t.done) arr.push_back(t);
  return arr;
}

namespace {

// Tells apart a record that cannot be read (kDamaged) from a sound one with nothing left to count
// (kDrop).
RecordFate decodeTimer(const json& e, Timer& t, Clock::WallTime wallNow, Clock::MonoTime monoNow) {
  bool bad = false;
  std::string started;
  readString(e, "id", t.id, bad);
  readString(e, "label", t.label, bad);
  readInt64(e, "duration", t.duration, bad);
  readBool(e, "done", t.done, bad);
  auto at = readString(e, "startedAt", started, bad) ? parseRfc3339(started) : std::nullopt;
  if (bad || !at) return RecordFate::kDamaged;
  if (t.done) return RecordFate::kDrop;
  t.startedAt = *at;
  // Continue as if the program had run on: elapsed time so far comes from the wall clock.
  t.startedMono = monoNow - duration_cast<Clock::MonoTime::duration>(wallNow - *at);
  // With a duration of 60 and a start 40 seconds ago, 20 remain and the timer is kept; at 60
  // seconds or more it is dropped.
  double elapsed = duration<double>(monoNow - t.startedMono).count();
  return double(t.duration) - elapsed > 0 ? RecordFate::kKeep : RecordFate::kDrop;
}

}  // namespace

std::vector<Timer> decodeTimers(const json& arr, Clock::WallTime wallNow, Clock::MonoTime monoNow) {
  return decodeList<Timer>(
             arr, [&](const json& e, Timer& t) { return decodeTimer(e, t, wallNow, monoNow); })
      .records;
}

void TimerManager::load() {
  // Both clocks are read once, before the file, so all records are placed against the same
  // instant.
  auto wall = clock_.now();
  auto mono = clock_.monotonic();
  auto loaded =
      loadListFile<Timer>(dataFile_, OnDamagedRecord::kKeepTheRest,
                          [&](const json& e, Timer& t) { return decodeTimer(e, t, wall, mono); });
  keepLoaded(loaded);
}

}  // namespace tulvo::personal
