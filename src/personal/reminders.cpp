#include "personal/reminders.hpp"

#include <algorithm>
#include <limits>
#include <system_error>

#include "core/fileutil.hpp"
#include "core/i18n.hpp"
#include "core/logger.hpp"
#include "core/strutil.hpp"
#include "personal/list_store.hpp"

namespace tulvo::personal {

namespace fs = std::filesystem;
using namespace std::chrono;

namespace {

int64_t saturatingAdd(int64_t a, int64_t b) {
  int64_t r;
  if (__builtin_add_overflow(a, b, &r))
    return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  return r;
}

}  // namespace

int64_t parseDurationString(std::string_view text) {
  struct Unit {
    std::string_view word;
    int64_t seconds;
  };
  // Longest first, so "5minutes" is read as minutes rather than by its final "s".
  static const Unit units[] = {{"seconds", 1},  {"minutes", 60}, {"second", 1}, {"minute", 60},
                               {"hours", 3600}, {"hour", 3600},  {"sec", 1},    {"min", 60},
                               {"hr", 3600},    {"s", 1},        {"m", 60},     {"h", 3600}};
  std::string t = toLowerAscii(trim(text));
  for (const auto& u : units) {
    if (!endsWith(t, u.word)) continue;
    int64_t n =
        parseIntegerPrefix(std::string_view(t).substr(0, t.size() - u.word.size())).value_or(0);
    if (n <= 0) continue;
    int64_t secs;
    if (__builtin_mul_overflow(n, u.seconds, &secs)) continue;
    return secs;
  }
  return 0;
}

// "remind 30m call John": the keyword form, the duration one word.
static ReminderQuery parseKeywordReminder(std::string_view query);

namespace {

// Seconds of a unit word ("min", "hours", "d"); 0 for anything else.
int64_t unitSeconds(std::string_view u) {
  static const std::pair<std::string_view, int64_t> units[] = {
      {"s", 1},     {"sec", 1},     {"secs", 1},     {"second", 1},    {"seconds", 1},
      {"m", 60},    {"min", 60},    {"mins", 60},    {"minute", 60},   {"minutes", 60},
      {"h", 3600},  {"hr", 3600},   {"hrs", 3600},   {"hour", 3600},   {"hours", 3600},
      {"d", 86400}, {"day", 86400}, {"days", 86400}, {"week", 604800}, {"weeks", 604800},
  };
  for (const auto& [word, secs] : units)
    if (u == word) return secs;
  return 0;
}

// A count word: digits, or "a"/"an" for one.
int64_t countOf(std::string_view w) {
  if (w == "a" || w == "an") return 1;
  if (w.empty() || w.size() > 9) return 0;
  for (char c : w)
    if (c < '0' || c > '9') return 0;
  return std::stoll(std::string(w));
}

// Reads a spoken duration at words[i]: "10 minutes", "10min", "1h 30m", "an hour",
// "half an hour", "2 hours and 15 minutes". Answers how many words it took (0: none).
size_t readSpokenDuration(const std::vector<std::string>& lw, size_t i, int64_t& total) {
  size_t start = i;
  total = 0;
  while (i < lw.size()) {
    size_t at = i;
    if (total > 0 && lw[i] == "and") ++at;
    if (at >= lw.size()) break;
    int64_t piece = 0;
    size_t used = 0;
    if (lw[at] == "half" && at + 2 < lw.size() && lw[at + 1] == "an" && lw[at + 2] == "hour") {
      piece = 1800;
      used = 3;
    } else if (int64_t n = countOf(lw[at]); n > 0 && at + 1 < lw.size()) {
      if (int64_t u = unitSeconds(lw[at + 1]); u > 0 && !__builtin_mul_overflow(n, u, &piece))
        used = 2;
    }
    if (used == 0) {  // "10min": the count and the unit in one word
      const std::string& w = lw[at];
      size_t digits = w.find_first_not_of("0123456789");
      if (digits > 0 && digits != std::string::npos && digits <= 9) {
        int64_t n = std::stoll(w.substr(0, digits));
        int64_t u = unitSeconds(std::string_view(w).substr(digits));
        if (n > 0 && u > 0 && !__builtin_mul_overflow(n, u, &piece)) used = 1;
      }
    }
    if (used == 0 || piece <= 0 || __builtin_add_overflow(total, piece, &total)) break;
    i = at + used;
  }
  if (i == start) total = 0;
  return i - start;
}

std::string joinWords(const std::vector<std::string>& w, size_t from, size_t to) {
  std::string out;
  for (size_t i = from; i < to && i < w.size(); ++i) {
    if (!out.empty()) out += ' ';
    out += w[i];
  }
  return out;
}

// Plain-language forms: "remind me in 10 minutes to stand up", "remind me to stand up in 1 hour",
// "in 10 minutes stand up", "in 5m remind me to call Ann".
ReminderQuery parseSpokenReminder(std::string_view query) {
  std::vector<std::string> w = splitFields(query);
  std::vector<std::string> lw;
  for (const auto& x : w) lw.push_back(toLowerAscii(x));
  auto isIn = [&](size_t i) { return i < lw.size() && (lw[i] == "in" || lw[i] == "after"); };
  auto labelFrom = [&](size_t i) {
    if (i < lw.size() && lw[i] == "to") ++i;
    return joinWords(w, i, w.size());
  };
  size_t i = 0;
  bool keyword = !lw.empty() && (lw[0] == "remind" || lw[0] == "reminder");
  if (keyword) {
    i = 1;
    if (i < lw.size() && lw[i] == "me") ++i;
  }
  int64_t secs = 0;
  if (isIn(i)) {
    size_t n = readSpokenDuration(lw, i + 1, secs);
    if (n == 0) return {};
    size_t next = i + 1 + n;
    if (!keyword && next + 1 < lw.size() && lw[next] == "remind" && lw[next + 1] == "me") next += 2;
    return {secs, labelFrom(next), true};
  }
  if (!keyword) return {};
  // The duration last: the last "in" whose words up to the end are all duration.
  for (size_t at = lw.size(); at-- > i;) {
    if (!isIn(at)) continue;
    size_t n = readSpokenDuration(lw, at + 1, secs);
    if (n == 0 || at + 1 + n != lw.size()) continue;
    if (i < lw.size() && lw[i] == "to") ++i;
    return {secs, joinWords(w, i, at), true};
  }
  return {};
}

}  // namespace

ReminderQuery parseReminderQuery(std::string_view query) {
  ReminderQuery q = parseKeywordReminder(query);
  if (!q.ok) q = parseSpokenReminder(query);
  // A reminder is set with a 32-bit count of seconds (about 68 years): a row for more could
  // not be set.
  if (q.ok && q.seconds > std::numeric_limits<int32_t>::max()) return {};
  return q;
}

static ReminderQuery parseKeywordReminder(std::string_view query) {
  std::string_view q = trim(query);
  std::string lower = toLowerAscii(q);
  for (std::string_view prefix : {"remind ", "reminder ", "rem "}) {
    if (!startsWith(lower, prefix)) continue;
    std::string_view rest = trim(q.substr(prefix.size()));
    if (rest.empty()) return {};
    auto sp = rest.find(' ');
    std::string_view word = rest.substr(0, sp);
    std::string label =
        sp == std::string_view::npos ? std::string() : std::string(rest.substr(sp + 1));
    int64_t secs = parseDurationString(word);
    if (secs <= 0) return {};
    return {secs, label, true};
  }
  return {};
}

void to_json(json& j, const Reminder& r) { j = recordToJson(r); }

ReminderManager::ReminderManager(fs::path dataDir, const Clock& clock,
                                 std::shared_ptr<os::OverlayWindow> overlay,
                                 std::shared_ptr<Notifications> notifications,
                                 Background background, std::shared_ptr<StopSignal> stop,
                                 FlashHook onFlash)
    : CountdownList(dataDir / "reminders.json", "reminders", "rem_", clock, std::move(overlay),
                    std::move(notifications), std::move(background), std::move(stop)),
      onFlash_(std::move(onFlash)) {}

ReminderManager::~ReminderManager() { shutdown(); }

Result<Reminder> ReminderManager::add(int64_t secs, const std::string& label) {
  Reminder r{"", label, saturatingAdd(clock_.unixSeconds(), secs), false};
  if (auto st = addSaved(r); !st) return fail(st.error());
  return r;
}

std::vector<Reminder> ReminderManager::getAll() const {
  std::shared_lock lk(mu_);
  return items_;
}

Result<bool> ReminderManager::cancel(const std::string& id) { return removeSaved(id); }

size_t ReminderManager::pendingCount() const {
  std::shared_lock lk(mu_);
  return size_t(
      std::count_if(items_.begin(), items_.end(), [](const Reminder& r) { return !r.fired; }));
}

void ReminderManager::check() {
  auto mono = clock_.monotonic();
  int64_t nowSec = clock_.unixSeconds();
  std::vector<std::string> alerts;
  size_t hides = 0;
  {
    std::unique_lock lk(mu_);
    auto due = [&](Clock::MonoTime t) { return mono >= t; };
    if (std::any_of(removeAt_.begin(), removeAt_.end(), due)) {
      std::erase_if(removeAt_, due);
      std::erase_if(items_, [](const Reminder& r) { return r.fired; });
    }
    hides = size_t(std::count_if(hideAt_.begin(), hideAt_.end(), due));
    std::erase_if(hideAt_, due);
    for (auto& r : items_) {
      if (r.fired || r.fireAt > nowSec) continue;
      r.fired = true;  // before the alert starts: each reminder fires once
      alerts.push_back(r.label.empty() ? i18n::tx(i18n::Text::reminder) : r.label);
      hideAt_.push_back(mono + kFlash);
    }
    if (!alerts.empty()) removeAt_.push_back(mono + kKeepFired);
  }
  if (!alerts.empty() && onFlash_) onFlash_(mono + kFlash);
  // Separate tasks, none posting another: a worker never waits on the queue it serves.
  for (const auto& label : alerts) {
    if (overlay_) {
      background_([o = overlay_, label] {
        // The flash is extra: the notification below still tells the user.
        if (auto st = o->show("\U0001F514 " + label, 5, 0); !st)
          writeLog(kError, "reminders: overlay: %s", st.error().c_str());
      });
    }
    if (notifications_) notifications_->showReminderNotification(label);
  }
  for (size_t i = 0; i < hides; ++i)
    if (overlay_) background_([o = overlay_] { o->hide(); });
}

json ReminderManager::storedList() const {
  json arr = json::array();
  std::shared_lock lk(mu_);
  for (const auto& r : items_)
    if (!r.fired) arr.push_back(r);
  return arr;
}

namespace {

RecordFate decodeReminder(const json& e, Reminder& r, int64_t nowSec) {
  bool bad = false;
  readString(e, "id", r.id, bad);
  readString(e, "label", r.label, bad);
  bool hasFireAt = readInt64(e, "fireAt", r.fireAt, bad);
  readBool(e, "fired", r.fired, bad);
  if (bad || !hasFireAt) return RecordFate::kDamaged;
  return r.fired || r.fireAt <= nowSec ? RecordFate::kDrop : RecordFate::kKeep;
}

}  // namespace

std::vector<Reminder> decodeReminders(const json& arr, int64_t nowSec) {
  return decodeList<Reminder>(
             arr, [&](const json& e, Reminder& r) { return decodeReminder(e, r, nowSec); })
      .records;
}

void ReminderManager::load() {
  int64_t nowSec = clock_.unixSeconds();
  auto loaded = loadListFile<Reminder>(
      dataFile_, OnDamagedRecord::kKeepTheRest,
      [&](const json& e, Reminder& r) { return decodeReminder(e, r, nowSec); });
  keepLoaded(loaded);
}

}  // namespace tulvo::personal
