/*
 * Turns typed queries into answer rows: the current time in a named zone, the days between now and
 * a date, and today's date moved by an amount. The two query parsers lower-case and trim their
 * text, then answer an empty list when it is not theirs. parseDateCalc either sends a date through
 * holidayDate to parseFlexibleDate, which tries a fixed list of forms in order, or hands the text
 * to parseDateArithmetic. Dates travel between these steps as midnight UTC in seconds or as day
 * counts, and the local zone decides which date is today. The shared tables are built once, on
 * first use, and only read afterwards.
 */
#include "tools/timeutils.hpp"

#include <unicode/ucal.h>
#include <unicode/uchar.h>
#include <unicode/uenum.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <map>
#include <mutex>
#include <unordered_map>

#include "core/i18n.hpp"
#include "core/strutil.hpp"
#include "core/textcase.hpp"
#include "core/utf8.hpp"
#include "tools/civil.hpp"

namespace tulvo {

using namespace civil;

namespace {

// matchMonth turns a position in this table into a month number by adding one and takes the first
// three letters as the short form, so both order and spelling matter. Those three letters differ
// for all twelve names, so a short form fits one month at most.
constexpr std::array<const char*, 12> kMonths = {"January",   "February", "March",    "April",
                                                 "May",       "June",     "July",     "August",
                                                 "September", "October",  "November", "December"};

}  // namespace

// ------------------------------------------------------------------------- text helpers

std::string titleCaseWords(std::string_view s) {
  // Lower-casing first makes the result independent of the typed case: "EUROPE/PARIS" and
  // "europe/paris" both become "Europe/Paris".
  const std::string lower = lowerEachReplacingInvalid(s);
  std::string out;
  out.reserve(lower.size());
  bool atStart = true;
  for (size_t i = 0; i < lower.size();) {
    const char32_t cp = utf8::decode(lower, i);
    const bool letter = u_isalpha(UChar32(cp));
    utf8::append(out, atStart && letter ? char32_t(u_totitle(UChar32(cp))) : cp);
    // An underscore or a digit does not begin a new word, so "america/new_york" becomes
    // "America/New_york". That is not the real zone name, which is why parseTimezone still has
    // TimeZone::findName to fall back on.
    const bool asciiSep = cp < 0x80 && !((cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') ||
                                         (cp >= '0' && cp <= '9') || cp == '_');
    // Outside ASCII only white space ends a word, so an accented letter in the middle of a name
    // does not make the next letter a capital.
    atStart = asciiSep || u_isUWhiteSpace(UChar32(cp));
  }
  return out;
}

namespace {

// Answers s unchanged when the prefix is absent, so two calls can be nested to remove whichever of
// two keywords is there. The result is a view into the caller's text and must not outlive it.
std::string_view trimPrefix(std::string_view s, std::string_view prefix) {
  if (startsWith(s, prefix)) s.remove_prefix(prefix.size());
  return s;
}

// Keys are lower case and matched exactly, so text must be lower-cased before a lookup. An
// abbreviation leads to a zone with its own daylight-saving rules, not to a fixed offset: "est"
// and "edt" both give America/New_York. The views point at string literals, which last as long as
// the program.
const std::map<std::string_view, std::string_view>& aliasTable() {
  static const std::map<std::string_view, std::string_view> table = [] {
    std::map<std::string_view, std::string_view> t;
    struct Row {
      const char* zone;
      std::initializer_list<const char*> aliases;
    };
    static const Row rows[] = {
        {"America/New_York", {"est", "edt", "new york"}},
        {"America/Chicago", {"cst", "cdt", "chicago"}},
        {"America/Denver", {"mst", "mdt", "denver"}},
        {"America/Los_Angeles", {"pst", "pdt", "los angeles"}},
        {"Europe/London", {"gmt", "bst", "london"}},
        {"Europe/Berlin", {"cet", "cest", "berlin"}},
        {"Europe/Bucharest", {"eet", "eest"}},
        {"Europe/Moscow", {"msk", "moscow"}},
        {"Asia/Kolkata", {"ist", "mumbai", "delhi"}},
        {"Asia/Tokyo", {"jst", "tokyo"}},
        {"Asia/Seoul", {"kst", "seoul"}},
        {"Asia/Shanghai", {"cst_cn", "cct", "beijing", "shanghai"}},
        {"Asia/Hong_Kong", {"hkt", "hong kong", "hongkong"}},
        {"Asia/Singapore", {"sgt", "singapore"}},
        {"Australia/Sydney", {"aest", "aedt", "sydney"}},
        {"Pacific/Auckland", {"nzst", "nzdt", "auckland"}},
        {"UTC", {"utc"}},
        {"Europe/Paris", {"paris"}},
        {"Asia/Dubai", {"dubai"}},
        {"America/Toronto", {"toronto"}},
        {"America/Vancouver", {"vancouver"}},
        {"America/Sao_Paulo", {"sao paulo"}},
        {"America/Mexico_City", {"mexico city"}},
        {"Europe/Istanbul", {"istanbul"}},
        {"Africa/Cairo", {"cairo"}},
        {"Africa/Johannesburg", {"johannesburg"}},
        {"Asia/Bangkok", {"bangkok"}},
        {"Asia/Jakarta", {"jakarta"}},
        {"Asia/Tbilisi", {"tbilisi"}},
        {"Asia/Baku", {"baku"}},
        {"Asia/Yerevan", {"yerevan"}},
        {"Asia/Tashkent", {"tashkent"}},
        {"Asia/Almaty", {"almaty"}},
        {"Europe/Rome", {"rome"}},
        {"Europe/Madrid", {"madrid"}},
        {"Europe/Lisbon", {"lisbon"}},
        {"Europe/Amsterdam", {"amsterdam"}},
        {"Europe/Warsaw", {"warsaw"}},
        {"Europe/Prague", {"prague"}},
        {"Europe/Vienna", {"vienna"}},
        {"Europe/Athens", {"athens"}},
        {"Europe/Helsinki", {"helsinki"}},
        {"Europe/Stockholm", {"stockholm"}},
        {"Europe/Oslo", {"oslo"}},
        {"Europe/Copenhagen", {"copenhagen"}},
    };
    // emplace keeps the first entry for a key, so an alias repeated in a later row would have no
    // effect. "cst" belongs to America/Chicago here, and the Shanghai row uses "cst_cn" instead.
    for (const auto& r : rows)
      for (const char* a : r.aliases) t.emplace(a, r.zone);
    return t;
  }();
  return table;
}

Item dateItem(std::string name, std::string desc, const char* icon) {
  return makeItem(std::move(name), std::move(desc), icon, "calc");
}

// Names shown in the page language; kMonths stays the English words read from input.
using i18n::Text;
// Indexed by month minus one, like the short names below, so the entries must stay in calendar
// order.
constexpr std::array<Text, 12> kMonthTexts = {
    Text::month1, Text::month2, Text::month3, Text::month4,  Text::month5,  Text::month6,
    Text::month7, Text::month8, Text::month9, Text::month10, Text::month11, Text::month12};
constexpr std::array<Text, 12> kMonthShortTexts = {
    Text::monthShort1, Text::monthShort2,  Text::monthShort3,  Text::monthShort4,
    Text::monthShort5, Text::monthShort6,  Text::monthShort7,  Text::monthShort8,
    Text::monthShort9, Text::monthShort10, Text::monthShort11, Text::monthShort12};
// Indexed by the number weekdayFromDays gives, where 0 is Sunday; the short names below use the
// same order.
constexpr std::array<Text, 7> kWeekdayTexts = {Text::weekday0, Text::weekday1, Text::weekday2,
                                               Text::weekday3, Text::weekday4, Text::weekday5,
                                               Text::weekday6};
constexpr std::array<Text, 7> kWeekdayShortTexts = {
    Text::weekdayShort0, Text::weekdayShort1, Text::weekdayShort2, Text::weekdayShort3,
    Text::weekdayShort4, Text::weekdayShort5, Text::weekdayShort6};

// "December 25, 2025" (the page language's order and words; digits as they are)
std::string longDate(const Civil& c) {
  // The month indexes the table unchecked, so it must be 1 to 12. The year is padded to four
  // digits, so year 33 reads "0033", and the cast gives %lld the exact type it expects on every
  // platform.
  return i18n::tx(Text::longDate, {{"month", i18n::tx(kMonthTexts[c.m - 1])},
                                   {"day", std::to_string(c.d)},
                                   {"year", strformat("%04lld", static_cast<long long>(c.y))}});
}

// "Sun, Jan 3"
std::string shortDate(unsigned weekday, const Civil& c) {
  return i18n::tx(Text::shortDate, {{"weekday", i18n::tx(kWeekdayShortTexts[weekday])},
                                    {"month", i18n::tx(kMonthShortTexts[c.m - 1])},
                                    {"day", std::to_string(c.d)}});
}

int64_t nowSeconds(const Clock& clock) { return clock.unixSeconds(); }

}  // namespace

// The answer views a string literal, so it stays valid after the call and after `alias` is gone.
std::string_view zoneForAlias(std::string_view alias) {
  const auto& t = aliasTable();
  auto it = t.find(alias);
  return it == t.end() ? std::string_view() : it->second;
}

// ------------------------------------------------------------------------- time zones

std::vector<Item> parseTimezone(std::string_view query, const Clock& clock) {
  const std::string lower = lowerEachReplacingInvalid(query);
  // q views into `lower`, which therefore has to stay alive and unchanged for the rest of the
  // function. Trimming also drops the blank after a lone "time", so that query fails the keyword
  // test and gives no row.
  std::string_view q = trim(lower);
  if (!startsWith(q, "time ") && !startsWith(q, "tz ")) return {};
  std::string rest(trim(trimPrefix(trimPrefix(q, "time "), "tz ")));
  if (rest.empty()) return {};
  // "time in tokyo" reads as "time tokyo".
  if (startsWith(rest, "in ") && zoneForAlias(rest).empty())
    rest = std::string(trim(rest.substr(3)));
  if (rest.empty()) return {};

  // An alias is resolved before any zone name is tried. The names then go from exact to loose: as
  // typed, title-cased, and last by a search that ignores case. "europe/paris" loads at the
  // title-cased step, "america/new_york" needs the search.
  std::string_view alias = zoneForAlias(rest);
  const std::string name = alias.empty() ? rest : std::string(alias);
  auto zone = TimeZone::load(name);
  if (!zone) zone = TimeZone::load(titleCaseWords(name));
  // The query is lower-cased, so "america/st_johns" must be matched against the real names.
  if (!zone) {
    // findName also knows cities on their own, so "lagos" gets here and loads Africa/Lagos.
    if (auto real = TimeZone::findName(name); !real.empty()) zone = TimeZone::load(real);
  }
  // An unknown zone is a failure row, not an answer to copy.
  if (!zone) return {dateItem(i18n::tx(i18n::Text::unknownTimezone), rest, "❌")};

  const int64_t now = nowSeconds(clock);
  // The offset is asked for this very instant, so daylight saving is already part of it and of the
  // local time derived from it.
  const int offset = zone->offsetAt(now);
  const LocalTime lt = localTime(now, offset);
  // A twelve-hour clock has no hour 0: 0 and 12 both show as 12, and 13 shows as 1. So 00:05 reads
  // "12:05 AM" and 12:05 reads "12:05 PM".
  const int hour12 = lt.hour % 12 == 0 ? 12 : lt.hour % 12;
  std::string itemName = strformat("%d:%02d %s", hour12, lt.minute, lt.hour < 12 ? "AM" : "PM");
  const int hours = offset / 3600;  // truncated toward zero: +5:30 shows as +5
  // The sign comes from the offset itself and the digits from the absolute hours. Taking it from
  // the hours would lose the minus of an offset between -1:00 and 0, whose hours truncate to 0.
  std::string desc = strformat("%s · %s (UTC%s%d) · %02d:%02d", titleCaseWords(rest).c_str(),
                               shortDate(unsigned(lt.weekday), lt.date).c_str(),
                               offset >= 0 ? "+" : "-", std::abs(hours), lt.hour, lt.minute);
  return {dateItem(std::move(itemName), std::move(desc), "🕐")};
}

// ------------------------------------------------------------------------- date parsing

namespace {

// One accepted form, as a sequence of fields and literal characters. A blank in a form matches
// one or more blanks of the text (or the end of the text).
enum class Tok { Year4, Month2, Day2, Day, MonShort, MonLong };
// When `literal` is set, only `ch` counts and `tok` is a filler; otherwise `tok` says which field
// to read and `ch` is 0.
struct Piece {
  bool literal;
  char ch;
  Tok tok;
};

// hasYear tells matchForm which year to check the day against, and tells parseFlexibleDate whether
// it still has to choose a year.
struct Form {
  std::vector<Piece> pieces;
  bool hasYear;
};

std::vector<Form> makeForms() {
  // Y = four-digit year, M = two-digit month, d = two-digit day, D = day of one or two digits,
  // b = abbreviated month name, B = full month name.
  const char* specs[] = {"Y-M-d", "M/d/Y", "d.M.Y", "b D, Y", "B D, Y", "b D Y", "D b Y",
                         "D B Y", "b D",   "B D",   "b d",    "B d",    "D b",   "D B"};
  // parseFlexibleDate takes the first form that fits, and a form must use up the whole text, so "b
  // D" cannot claim "dec 25 2025" and drop the year. Slashes mean month first and dots mean day
  // first: "12/25/2025" and "25.12.2025" are the same day.
  std::vector<Form> forms;
  for (const char* s : specs) {
    Form f{{}, false};
    for (const char* p = s; *p; ++p) {
      switch (*p) {
        case 'Y':
          f.pieces.push_back({false, 0, Tok::Year4});
          f.hasYear = true;
          break;
        case 'M': f.pieces.push_back({false, 0, Tok::Month2}); break;
        case 'd': f.pieces.push_back({false, 0, Tok::Day2}); break;
        case 'D': f.pieces.push_back({false, 0, Tok::Day}); break;
        case 'b': f.pieces.push_back({false, 0, Tok::MonShort}); break;
        case 'B': f.pieces.push_back({false, 0, Tok::MonLong}); break;
        // Any character that is not a field letter, such as a comma, a slash or a blank, must
        // appear in the text itself.
        default: f.pieces.push_back({true, *p, Tok::Day}); break;
      }
    }
    forms.push_back(std::move(f));
  }
  return forms;
}

// The bounds test comes first, so callers may ask about positions past the end and simply get
// false.
bool isDigit(std::string_view s, size_t i) { return i < s.size() && s[i] >= '0' && s[i] <= '9'; }

// Case-insensitive prefix match of a month name; answers 1..12 or 0.
int matchMonth(std::string_view& s, bool abbreviated) {
  for (int m = 0; m < 12; ++m) {
    std::string_view name = kMonths[size_t(m)];
    if (abbreviated) name = name.substr(0, 3);
    if (s.size() >= name.size() && iequals(s.substr(0, name.size()), name)) {
      s.remove_prefix(name.size());
      return m + 1;
    }
  }
  return 0;
}

struct Parsed {
  int64_t year = 0;
  int month = 0, day = 0;
};

// Works on its own copy of the view, eating text from the front one piece at a time, so a failed
// form leaves nothing behind for the next one. Leading or trailing blanks make it fail, so callers
// must trim first.
std::optional<Parsed> matchForm(const Form& f, std::string_view s) {
  Parsed p;
  for (const Piece& piece : f.pieces) {
    if (piece.literal) {
      if (piece.ch == ' ') {
        // An empty rest passes here, but a field that follows still fails because it finds no
        // digit or name.
        if (!s.empty() && s[0] != ' ') return std::nullopt;
        while (!s.empty() && s[0] == ' ') s.remove_prefix(1);
      } else {
        if (s.empty() || s[0] != piece.ch) return std::nullopt;
        s.remove_prefix(1);
      }
      continue;
    }
    switch (piece.tok) {
      case Tok::Year4:
        // Checks all four digits before using any. A fifth digit is not consumed, so it fails
        // against the next piece or as leftover text.
        if (!(isDigit(s, 0) && isDigit(s, 1) && isDigit(s, 2) && isDigit(s, 3)))
          return std::nullopt;
        p.year = (s[0] - '0') * 1000 + (s[1] - '0') * 100 + (s[2] - '0') * 10 + (s[3] - '0');
        s.remove_prefix(4);
        break;
      case Tok::Month2:
      case Tok::Day2:
      case Tok::Day: {
        if (!isDigit(s, 0)) return std::nullopt;
        int v = s[0] - '0';
        if (isDigit(s, 1)) {
          v = v * 10 + (s[1] - '0');
          s.remove_prefix(2);
        } else {
          // Only Tok::Day accepts a single digit. "1/5/2025" is therefore turned down, while
          // "01/05/2025" reads as January 5 and "jan 5" is fine.
          if (piece.tok != Tok::Day) return std::nullopt;
          s.remove_prefix(1);
        }
        if (piece.tok == Tok::Month2) {
          if (v < 1 || v > 12) return std::nullopt;
          p.month = v;
        } else {
          // The day is not checked yet, because in forms such as "D b Y" the month and year are
          // still to come.
          p.day = v;
        }
        break;
      }
      case Tok::MonShort:
      case Tok::MonLong:
        p.month = matchMonth(s, piece.tok == Tok::MonShort);
        if (p.month == 0) return std::nullopt;
        break;
    }
  }
  if (!s.empty()) return std::nullopt;
  // A form without a year is checked against a leap year, so "feb 29" is a valid month and day.
  const int64_t checkYear = f.hasYear ? p.year : 2000;
  // Every form has a month field that was checked on reading, so daysInMonth gets a value from 1
  // to 12. "feb 29, 2025" fails here, since that month has 28 days.
  if (p.day < 1 || p.day > int(daysInMonth(checkYear, unsigned(p.month)))) return std::nullopt;
  return p;
}

// Midnight UTC of a date whose day may overflow its month (Feb 29 of a common year → Mar 1).
int64_t utcMidnight(int64_t y, int m, int d) {
  // Counts from the first of the month and adds the day, so the day itself need not exist in that
  // month.
  return (daysFromCivil(y, unsigned(m), 1) + d - 1) * kDaySeconds;
}

}  // namespace

std::optional<int64_t> parseFlexibleDate(std::string_view text, const Clock& clock,
                                         const TimeZone& local) {
  // Built on the first call and shared by later ones; the language makes this initialisation
  // thread-safe.
  static const std::vector<Form> forms = makeForms();
  for (const Form& f : forms) {
    auto p = matchForm(f, text);
    if (!p) continue;
    // A written year is taken as it stands, whether past or future; only the forms without one
    // look at the clock.
    if (f.hasYear) return utcMidnight(p->year, p->month, p->day);
    const int64_t now = nowSeconds(clock);
    const Civil today = localTime(now, local.offsetAt(now)).date;
    // Today's month and day is today, not a year away; February 29 waits for a leap year.
    const bool isToday = unsigned(p->month) == today.m && unsigned(p->day) == today.d;
    int64_t year = today.y;
    if (!isToday && utcMidnight(year, p->month, p->day) < now) ++year;
    // Runs after the year has been chosen, so it only moves forward: from 2025 or 2026 it stops at
    // 2028, and a year that is already a leap year stays.
    if (p->month == 2 && p->day == 29)
      while (!isLeap(year)) ++year;
    return utcMidnight(year, p->month, p->day);
  }
  return std::nullopt;
}

// ------------------------------------------------------------------------- days until / since

namespace {

// Days people count to by name, each on a fixed date; anything else is read as written.
std::string_view holidayDate(std::string_view text) {
  static const std::pair<std::string_view, std::string_view> kDays[] = {
      {"christmas", "dec 25"},       {"christmas day", "dec 25"},  {"xmas", "dec 25"},
      {"christmas eve", "dec 24"},   {"new year", "jan 1"},        {"new years", "jan 1"},
      {"new year's", "jan 1"},       {"new year's day", "jan 1"},  {"new years day", "jan 1"},
      {"new year's eve", "dec 31"},  {"new years eve", "dec 31"},  {"halloween", "oct 31"},
      {"valentine's day", "feb 14"}, {"valentines day", "feb 14"}, {"valentines", "feb 14"},
  };
  for (const auto& [name, date] : kDays)
    if (text == name) return date;
  return text;
}

}  // namespace

std::vector<Item> parseDateCalc(std::string_view query, const Clock& clock) {
  return parseDateCalc(query, clock, TimeZone::local());
}

std::vector<Item> parseDateCalc(std::string_view query, const Clock& clock, const TimeZone& local) {
  const std::string lower = lowerEachReplacingInvalid(query);
  std::string_view q = trim(lower);
  const bool until = startsWith(q, "days until ") || startsWith(q, "days to ");
  const bool since = !until && (startsWith(q, "days since ") || startsWith(q, "days from "));
  if (until || since) {
    // Only one of the two keywords is at the front, so the nested call for the other one normally
    // changes nothing.
    std::string_view rest = until ? trimPrefix(trimPrefix(q, "days until "), "days to ")
                                  : trimPrefix(trimPrefix(q, "days since "), "days from ");
    auto date = parseFlexibleDate(holidayDate(trim(rest)), clock, local);
    if (!date) return {};
    const int64_t diffMs = *date * 1000 - clock.unixMillis();
    // A part of a day counts upwards for "until" and is dropped for "since". With 12 hours left to
    // the date the quotient 0.5 gives 1 day; 10.5 days after a date gives 10. On the day itself
    // "until" gives 0, as -0.5 rounds up to 0.
    const int64_t n =
        until ? ceilDiv(diffMs, kDaySeconds * 1000) : floorDiv(-diffMs, kDaySeconds * 1000);
    // The division is exact because parseFlexibleDate answers a midnight, so dates before 1970 do
    // not round to the wrong day either.
    const Civil c = civilFromDays(*date / kDaySeconds);
    return {dateItem(
        i18n::tx(n == 1 ? Text::dayCount : Text::daysCount, {{"n", std::to_string(n)}}),
        i18n::tx(until ? Text::untilDate : Text::sinceDate, {{"date", longDate(c)}}), "📅")};
  }
  // A sign is required, so "date" followed by other words gives no row. "date 2025-12-25" does get
  // through, but parseDateArithmetic then finds "12-25" after the first minus, which is not a
  // whole number, and answers nothing.
  if ((startsWith(q, "date ") || startsWith(q, "today ")) &&
      (contains(q, "+") || contains(q, "-"))) {
    return parseDateArithmetic(q, clock, local);
  }
  return {};
}

// ------------------------------------------------------------------------- date arithmetic

std::vector<Item> parseDateArithmetic(std::string_view text, const Clock& clock,
                                      const TimeZone& local) {
  std::string_view s = trimPrefix(trimPrefix(text, "date "), "today ");
  int sign = 0;
  size_t at = s.find('+');
  if (at != std::string_view::npos) {
    sign = 1;
  } else {
    at = s.find('-');
    if (at == std::string_view::npos) return {};
    sign = -1;
  }
  const auto words = splitFields(trim(s.substr(at + 1)));
  if (words.empty()) return {};
  // A whole number with an optional sign; anything beyond ten thousand years is no date.
  std::string_view num = words[0];
  // std::from_chars accepts a leading minus but not a plus, so the plus has to be removed by hand.
  if (!num.empty() && num[0] == '+') num.remove_prefix(1);
  int64_t amount = 0;
  auto [end, ec] = std::from_chars(num.data(), num.data() + num.size(), amount);
  // The whole word must be used up, so "3x" is no number. A value too large for 64 bits reports an
  // error in `ec` and ends here too.
  if (ec != std::errc() || end != num.data() + num.size() || num.empty()) return {};
  constexpr int64_t kMaxAmount = 10'000'000;
  // The limit also keeps the multiplications by 7 and 12 below far from overflowing.
  if (amount > kMaxAmount || amount < -kMaxAmount) return {};
  // The two signs combine: "- -3 days" moves three days forward.
  amount *= sign;

  // A number alone counts days, so "date + 3" and "date + 3 days" agree. Units match by their
  // beginning, which covers singular and plural.
  const std::string unit = words.size() > 1 ? words[1] : "days";
  int64_t days = 0, months = 0;
  if (startsWith(unit, "day")) days = amount;
  else if (startsWith(unit, "week")) days = amount * 7;
  else if (startsWith(unit, "month")) months = amount;
  else if (startsWith(unit, "year")) months = amount * 12;
  else days = amount;

  const int64_t now = nowSeconds(clock);
  const LocalTime lt = localTime(now, local.offsetAt(now));
  // Calendar arithmetic: move the month first, then let the day overflow into later months.
  const int64_t totalMonths = lt.date.y * 12 + int64_t(lt.date.m) - 1 + months;
  // Months are counted from year 0, with January as 0. One month back from January 2025 is 24299,
  // giving year 2024 and month 12. floorDiv keeps the remainder from 0 to 11 even when the total
  // is negative.
  const int64_t y = floorDiv(totalMonths, 12);
  const unsigned m = unsigned(totalMonths - y * 12) + 1;
  // A day missing from the target month runs on into the next: January 31, 2025 plus one month is
  // February 1 plus 30 days, which is March 3.
  const int64_t resultDays = daysFromCivil(y, m, 1) + lt.date.d - 1 + days;
  const Civil c = civilFromDays(resultDays);
  // Years outside 0 to 9999 do not fit the four-digit form used below, so they give no row.
  if (c.y < 0 || c.y > 9999) return {};
  return {dateItem(longDate(c),
                   strformat("%s · %04lld-%02u-%02u",
                             i18n::tx(kWeekdayTexts[weekdayFromDays(resultDays)]).c_str(),
                             static_cast<long long>(c.y), c.m, c.d),
                   "📅")};
}

}  // namespace tulvo
