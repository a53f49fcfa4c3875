#include "tools/timeutils.hpp"

#include <unicode/ucal.h>
#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <map>
#include <mutex>

#include "core/strutil.hpp"
#include "core/textcase.hpp"
#include "core/utf8.hpp"

namespace tulvo {

// ------------------------------------------------------------------------- civil calendar

namespace {

constexpr int64_t kDaySeconds = 86400;

// Days since 1970-01-01 of a proleptic Gregorian date (month and day may be out of range only
// through the callers' own normalisation).
int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + int64_t(doe) - 719468;
}

struct Civil {
  int64_t y;
  unsigned m, d;
};

Civil civilFromDays(int64_t z) {
  z += 719468;
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = unsigned(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = int64_t(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {y + (m <= 2), m, d};
}

int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
int64_t ceilDiv(int64_t a, int64_t b) { return -floorDiv(-a, b); }

bool isLeap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
unsigned daysInMonth(int64_t y, unsigned m) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && isLeap(y) ? 29 : kDays[m - 1];
}
// 0 = Sunday.
unsigned weekdayFromDays(int64_t z) { return unsigned(((z % 7) + 11) % 7); }

constexpr std::array<const char*, 12> kMonths = {"January", "February", "March",     "April",
                                                 "May",     "June",     "July",      "August",
                                                 "September", "October", "November", "December"};
constexpr std::array<const char*, 7> kWeekdays = {"Sunday",   "Monday", "Tuesday", "Wednesday",
                                                  "Thursday", "Friday", "Saturday"};

// Local wall-clock fields of an instant.
struct LocalTime {
  Civil date;
  int64_t days;  // days since the epoch of the local date
  int hour, minute;
  unsigned weekday;
};

LocalTime localTime(int64_t unixSeconds, int offset) {
  const int64_t local = unixSeconds + offset;
  const int64_t days = floorDiv(local, kDaySeconds);
  const int64_t secs = local - days * kDaySeconds;
  return {civilFromDays(days), days, int(secs / 3600), int(secs / 60 % 60), weekdayFromDays(days)};
}

// ------------------------------------------------------------------------- zone data

// A POSIX TZ rule ("CET-1CEST,M3.5.0,M10.5.0/3"), used past a zone file's last transition.
struct PosixRule {
  struct Edge {
    char kind = 'M';  // 'M' month.week.day, 'J' 1-based day skipping Feb 29, 'D' 0-based day
    int month = 0, week = 0, wday = 0, day = 0;
    int time = 7200;  // seconds after local midnight
  };
  int stdOff = 0;  // seconds east of UTC
  int dstOff = 0;
  bool hasDst = false;
  Edge start, end;
};

}  // namespace

struct ZoneData {
  std::vector<int64_t> transitions;  // ascending instants
  std::vector<uint8_t> typeIndex;    // type taking effect at each transition
  std::vector<int32_t> offsets;      // utoff of each local time type
  std::optional<PosixRule> rule;
  std::string icuId;  // set when offsets come from ICU instead of a zone file
};

namespace {

// --- POSIX TZ footer

bool parsePosixName(std::string_view& s) {
  if (!s.empty() && s[0] == '<') {
    auto close = s.find('>');
    if (close == std::string_view::npos) return false;
    s.remove_prefix(close + 1);
    return true;
  }
  size_t n = 0;
  while (n < s.size() && ((s[n] >= 'A' && s[n] <= 'Z') || (s[n] >= 'a' && s[n] <= 'z'))) ++n;
  if (n < 3) return false;
  s.remove_prefix(n);
  return true;
}

bool parseNumber(std::string_view& s, int& out, int maxDigits) {
  int n = 0, v = 0;
  while (n < maxDigits && n < int(s.size()) && s[n] >= '0' && s[n] <= '9') v = v * 10 + (s[n++] - '0');
  if (n == 0) return false;
  s.remove_prefix(size_t(n));
  out = v;
  return true;
}

// [+-]hh[:mm[:ss]] in seconds.
bool parsePosixTime(std::string_view& s, int& out) {
  int sign = 1;
  if (!s.empty() && (s[0] == '+' || s[0] == '-')) {
    if (s[0] == '-') sign = -1;
    s.remove_prefix(1);
  }
  int h = 0, m = 0, sec = 0;
  if (!parseNumber(s, h, 3)) return false;
  if (!s.empty() && s[0] == ':') {
    s.remove_prefix(1);
    if (!parseNumber(s, m, 2)) return false;
    if (!s.empty() && s[0] == ':') {
      s.remove_prefix(1);
      if (!parseNumber(s, sec, 2)) return false;
    }
  }
  out = sign * (h * 3600 + m * 60 + sec);
  return true;
}

bool parsePosixEdge(std::string_view& s, PosixRule::Edge& e) {
  if (s.empty()) return false;
  if (s[0] == 'M') {
    s.remove_prefix(1);
    e.kind = 'M';
    if (!parseNumber(s, e.month, 2) || s.empty() || s[0] != '.') return false;
    s.remove_prefix(1);
    if (!parseNumber(s, e.week, 1) || s.empty() || s[0] != '.') return false;
    s.remove_prefix(1);
    if (!parseNumber(s, e.wday, 1)) return false;
    if (e.month < 1 || e.month > 12 || e.week < 1 || e.week > 5 || e.wday > 6) return false;
  } else if (s[0] == 'J') {
    s.remove_prefix(1);
    e.kind = 'J';
    if (!parseNumber(s, e.day, 3) || e.day < 1 || e.day > 365) return false;
  } else {
    e.kind = 'D';
    if (!parseNumber(s, e.day, 3) || e.day > 365) return false;
  }
  if (!s.empty() && s[0] == '/') {
    s.remove_prefix(1);
    if (!parsePosixTime(s, e.time)) return false;
  }
  return true;
}

std::optional<PosixRule> parsePosixRule(std::string_view s) {
  PosixRule r;
  int off = 0;
  if (!parsePosixName(s) || !parsePosixTime(s, off)) return std::nullopt;
  r.stdOff = -off;
  if (s.empty()) return r;
  if (!parsePosixName(s)) return std::nullopt;
  r.hasDst = true;
  r.dstOff = r.stdOff + 3600;
  if (!s.empty() && s[0] != ',') {
    if (!parsePosixTime(s, off)) return std::nullopt;
    r.dstOff = -off;
  }
  if (s.empty() || s[0] != ',') return std::nullopt;  // no rules: cannot place DST
  s.remove_prefix(1);
  if (!parsePosixEdge(s, r.start) || s.empty() || s[0] != ',') return std::nullopt;
  s.remove_prefix(1);
  if (!parsePosixEdge(s, r.end) || !s.empty()) return std::nullopt;
  return r;
}

// Local seconds since the epoch at which an edge falls in year y (local midnight + time).
int64_t edgeLocal(const PosixRule::Edge& e, int64_t y) {
  int64_t day = 0;
  if (e.kind == 'M') {
    const int64_t first = daysFromCivil(y, unsigned(e.month), 1);
    int d = 1 + (e.wday - int(weekdayFromDays(first)) + 7) % 7 + (e.week - 1) * 7;
    while (d > int(daysInMonth(y, unsigned(e.month)))) d -= 7;
    day = first + d - 1;
  } else if (e.kind == 'J') {
    day = daysFromCivil(y, 1, 1) + e.day - 1 + (isLeap(y) && e.day >= 60 ? 1 : 0);
  } else {
    day = daysFromCivil(y, 1, 1) + e.day;
  }
  return day * kDaySeconds + e.time;
}

int posixOffset(const PosixRule& r, int64_t t) {
  if (!r.hasDst) return r.stdOff;
  const int64_t y = civilFromDays(floorDiv(t + r.stdOff, kDaySeconds)).y;
  const int64_t start = edgeLocal(r.start, y) - r.stdOff;
  const int64_t end = edgeLocal(r.end, y) - r.dstOff;
  const bool dst = start < end ? (t >= start && t < end) : !(t >= end && t < start);
  return dst ? r.dstOff : r.stdOff;
}

// --- TZif files

uint32_t be32(const unsigned char* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}
int64_t be64(const unsigned char* p) { return int64_t(uint64_t(be32(p)) << 32 | be32(p + 4)); }

std::shared_ptr<ZoneData> parseTzif(const std::string& bytes) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  auto header = [&](size_t at, std::array<uint32_t, 6>& c) {
    if (at + 44 > n || bytes.compare(at, 4, "TZif") != 0) return false;
    for (int i = 0; i < 6; ++i) c[size_t(i)] = be32(b + at + 20 + 4 * i);
    return true;
  };
  // Counts: isut, isstd, leap, time, type, char.
  std::array<uint32_t, 6> c{};
  if (!header(0, c)) return nullptr;
  const char version = bytes[4];
  size_t at = 44;
  int timeSize = 4;
  if (version >= '2') {
    const uint64_t v1 = uint64_t(c[3]) * 5 + uint64_t(c[4]) * 6 + c[5] + uint64_t(c[2]) * 8 + c[1] + c[0];
    at += size_t(v1);
    if (!header(at, c)) return nullptr;
    at += 44;
    timeSize = 8;
  }
  const uint64_t need = uint64_t(c[3]) * (uint64_t(timeSize) + 1) + uint64_t(c[4]) * 6 + c[5] +
                        uint64_t(c[2]) * (uint64_t(timeSize) + 4) + c[1] + c[0];
  if (c[4] == 0 || at + need > n) return nullptr;
  auto z = std::make_shared<ZoneData>();
  for (uint32_t i = 0; i < c[3]; ++i)
    z->transitions.push_back(timeSize == 8 ? be64(b + at + 8 * i) : int32_t(be32(b + at + 4 * i)));
  at += size_t(c[3]) * size_t(timeSize);
  for (uint32_t i = 0; i < c[3]; ++i) {
    if (b[at + i] >= c[4]) return nullptr;
    z->typeIndex.push_back(b[at + i]);
  }
  at += c[3];
  for (uint32_t i = 0; i < c[4]; ++i) z->offsets.push_back(int32_t(be32(b + at + 6 * i)));
  at += size_t(need) - size_t(c[3]) * (size_t(timeSize) + 1);
  if (timeSize == 8 && at < n && bytes[at] == '\n') {
    auto close = bytes.find('\n', at + 1);
    if (close != std::string::npos && close > at + 1)
      z->rule = parsePosixRule(std::string_view(bytes).substr(at + 1, close - at - 1));
  }
  return z;
}

// Only plain relative names may reach the file system.
bool safeZoneName(std::string_view name) {
  if (name.empty() || name.size() > 128 || name.front() == '/') return false;
  for (const auto& part : split(name, '/')) {
    if (part.empty() || part == "." || part == "..") return false;
  }
  return std::all_of(name.begin(), name.end(), [](char ch) {
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') ||
           ch == '/' || ch == '_' || ch == '-' || ch == '+';
  });
}

// stdio rather than streams: a directory of the zone tree ("Europe") must read as "no zone",
// and a filebuf reports that by throwing.
std::shared_ptr<ZoneData> readTzifFile(const std::string& path) {
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return nullptr;
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return nullptr;
  std::string bytes;
  char buf[4096];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0 && bytes.size() <= (1 << 20)) bytes.append(buf, n);
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed || bytes.size() > (1 << 20)) return nullptr;
  return parseTzif(bytes);
}

std::string zoneDir() {
  const char* dir = std::getenv("TZDIR");
  return dir && *dir ? dir : "/usr/share/zoneinfo";
}

std::u16string toU16(std::string_view s) {
  std::u16string out;
  for (size_t i = 0; i < s.size();) {
    char32_t cp = utf8::decode(s, i);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out += char16_t(0xD800 + (cp >> 10));
      out += char16_t(0xDC00 + (cp & 0x3FF));
    } else {
      out += char16_t(cp);
    }
  }
  return out;
}

// ICU knows the name as a zone of its database (not a custom "GMT+5" or the unknown zone).
bool icuKnowsZone(std::string_view name) {
  const auto id = toU16(name);
  UChar canon[128];
  UBool isSystem = false;
  UErrorCode st = U_ZERO_ERROR;
  ucal_getCanonicalTimeZoneID(reinterpret_cast<const UChar*>(id.data()), int32_t(id.size()), canon,
                              128, &isSystem, &st);
  return U_SUCCESS(st) && isSystem;
}

int icuOffset(const std::string& id, int64_t t) {
  const auto zid = toU16(id);
  UErrorCode st = U_ZERO_ERROR;
  UCalendar* cal = ucal_open(reinterpret_cast<const UChar*>(zid.data()), int32_t(zid.size()),
                             "en_US", UCAL_GREGORIAN, &st);
  if (U_FAILURE(st)) {
    if (cal) ucal_close(cal);
    return 0;
  }
  ucal_setMillis(cal, double(t) * 1000.0, &st);
  const int32_t off = ucal_get(cal, UCAL_ZONE_OFFSET, &st) + ucal_get(cal, UCAL_DST_OFFSET, &st);
  ucal_close(cal);
  return U_SUCCESS(st) ? off / 1000 : 0;
}

}  // namespace

std::optional<TimeZone> TimeZone::load(std::string_view name) {
  if (!safeZoneName(name)) return std::nullopt;
  // The file tree also holds non-zone files; a name must parse as a zone file to count.
  if (auto z = readTzifFile(zoneDir() + "/" + std::string(name))) return TimeZone(std::move(z));
  if (!icuKnowsZone(name)) return std::nullopt;
  auto z = std::make_shared<ZoneData>();
  z->icuId = std::string(name);
  return TimeZone(std::move(z));
}

TimeZone TimeZone::utc() {
  auto z = std::make_shared<ZoneData>();
  z->offsets.push_back(0);
  return TimeZone(std::move(z));
}

TimeZone TimeZone::local() {
  if (const char* tz = std::getenv("TZ"); tz && *tz) {
    std::string_view name(tz);
    if (name.front() == ':') name.remove_prefix(1);
    if (auto z = load(name)) return *z;
    if (auto rule = parsePosixRule(name)) {
      auto d = std::make_shared<ZoneData>();
      d->offsets.push_back(rule->stdOff);
      d->rule = rule;
      return TimeZone(std::move(d));
    }
  }
  if (auto z = readTzifFile("/etc/localtime")) return TimeZone(std::move(z));
  UChar buf[128];
  UErrorCode st = U_ZERO_ERROR;
  int32_t len = ucal_getDefaultTimeZone(buf, 128, &st);
  if (U_SUCCESS(st) && len > 0) {
    std::string id;
    for (int32_t i = 0; i < len; ++i) id += char(buf[i] < 0x80 ? buf[i] : '?');
    auto z = std::make_shared<ZoneData>();
    z->icuId = id;
    return TimeZone(std::move(z));
  }
  return utc();
}

int TimeZone::offsetAt(int64_t t) const {
  const ZoneData& z = *data_;
  if (!z.icuId.empty()) return icuOffset(z.icuId, t);
  if (z.transitions.empty()) return z.rule ? posixOffset(*z.rule, t) : z.offsets.front();
  if (t < z.transitions.front()) return z.offsets.front();
  if (t >= z.transitions.back() && z.rule) return posixOffset(*z.rule, t);
  auto it = std::upper_bound(z.transitions.begin(), z.transitions.end(), t);
  return z.offsets[z.typeIndex[size_t(it - z.transitions.begin()) - 1]];
}

// ------------------------------------------------------------------------- text helpers

std::string titleCaseWords(std::string_view s) {
  const std::string lower = lowerEachReplacingInvalid(s);
  std::string out;
  out.reserve(lower.size());
  bool atStart = true;
  for (size_t i = 0; i < lower.size();) {
    const char32_t cp = utf8::decode(lower, i);
    const bool letter = u_isalpha(UChar32(cp));
    utf8::append(out, atStart && letter ? char32_t(u_totitle(UChar32(cp))) : cp);
    const bool asciiSep = cp < 0x80 && !((cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z') ||
                                         (cp >= '0' && cp <= '9') || cp == '_');
    atStart = asciiSep || u_isUWhiteSpace(UChar32(cp));
  }
  return out;
}

namespace {

std::string_view trimPrefix(std::string_view s, std::string_view prefix) {
  if (startsWith(s, prefix)) s.remove_prefix(prefix.size());
  return s;
}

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
    for (const auto& r : rows)
      for (const char* a : r.aliases) t.emplace(a, r.zone);
    return t;
  }();
  return table;
}

Item dateItem(std::string name, std::string desc, const char* icon) {
  Item it;
  it.name = std::move(name);
  it.desc = std::move(desc);
  it.icon = icon;
  it.category = "calc";
  return it;
}

// "December 25, 2025"
std::string longDate(const Civil& c) {
  return strformat("%s %u, %04lld", kMonths[c.m - 1], c.d, static_cast<long long>(c.y));
}

int64_t nowSeconds(const Clock& clock) { return clock.unixSeconds(); }

}  // namespace

std::string_view zoneForAlias(std::string_view alias) {
  const auto& t = aliasTable();
  auto it = t.find(alias);
  return it == t.end() ? std::string_view() : it->second;
}

// ------------------------------------------------------------------------- time zones

std::vector<Item> ParseTimezone(std::string_view query, const Clock& clock) {
  const std::string lower = lowerEachReplacingInvalid(query);
  std::string_view q = trim(lower);
  if (!startsWith(q, "time ") && !startsWith(q, "tz ")) return {};
  const std::string rest(trim(trimPrefix(trimPrefix(q, "time "), "tz ")));
  if (rest.empty()) return {};

  std::string_view alias = zoneForAlias(rest);
  const std::string name = alias.empty() ? rest : std::string(alias);
  auto zone = TimeZone::load(name);
  if (!zone) zone = TimeZone::load(titleCaseWords(name));
  if (!zone) return {dateItem("Unknown timezone", rest, "🕐")};

  const int64_t now = nowSeconds(clock);
  const int offset = zone->offsetAt(now);
  const LocalTime lt = localTime(now, offset);
  const int hour12 = lt.hour % 12 == 0 ? 12 : lt.hour % 12;
  std::string itemName = strformat("%d:%02d %s", hour12, lt.minute, lt.hour < 12 ? "AM" : "PM");
  const int hours = offset / 3600;  // truncated toward zero: +5:30 shows as +5
  std::string desc = strformat("%s · %.3s, %.3s %u (UTC%s%d) · %02d:%02d",
                               titleCaseWords(rest).c_str(), kWeekdays[lt.weekday],
                               kMonths[lt.date.m - 1], lt.date.d, offset >= 0 ? "+" : "-",
                               std::abs(hours), lt.hour, lt.minute);
  return {dateItem(std::move(itemName), std::move(desc), "🕐")};
}

// ------------------------------------------------------------------------- date parsing

namespace {

// One accepted form, as a sequence of fields and literal characters. A blank in a form matches
// one or more blanks of the text (or the end of the text).
enum class Tok { Year4, Month2, Day2, Day, MonShort, MonLong };
struct Piece {
  bool literal;
  char ch;
  Tok tok;
};

struct Form {
  std::vector<Piece> pieces;
  bool hasYear;
};

std::vector<Form> makeForms() {
  // Y = four-digit year, M = two-digit month, d = two-digit day, D = day of one or two digits,
  // b = abbreviated month name, B = full month name.
  const char* specs[] = {"Y-M-d", "M/d/Y", "d.M.Y", "b D, Y", "B D, Y", "b D Y", "D b Y",
                         "D B Y", "b D",   "B D",   "b d",    "B d",    "D b",   "D B"};
  std::vector<Form> forms;
  for (const char* s : specs) {
    Form f{{}, false};
    for (const char* p = s; *p; ++p) {
      switch (*p) {
        case 'Y': f.pieces.push_back({false, 0, Tok::Year4}); f.hasYear = true; break;
        case 'M': f.pieces.push_back({false, 0, Tok::Month2}); break;
        case 'd': f.pieces.push_back({false, 0, Tok::Day2}); break;
        case 'D': f.pieces.push_back({false, 0, Tok::Day}); break;
        case 'b': f.pieces.push_back({false, 0, Tok::MonShort}); break;
        case 'B': f.pieces.push_back({false, 0, Tok::MonLong}); break;
        default: f.pieces.push_back({true, *p, Tok::Day}); break;
      }
    }
    forms.push_back(std::move(f));
  }
  return forms;
}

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

std::optional<Parsed> matchForm(const Form& f, std::string_view s) {
  Parsed p;
  for (const Piece& piece : f.pieces) {
    if (piece.literal) {
      if (piece.ch == ' ') {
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
        if (!(isDigit(s, 0) && isDigit(s, 1) && isDigit(s, 2) && isDigit(s, 3))) return std::nullopt;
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
          if (piece.tok != Tok::Day) return std::nullopt;
          s.remove_prefix(1);
        }
        if (piece.tok == Tok::Month2) {
          if (v < 1 || v > 12) return std::nullopt;
          p.month = v;
        } else {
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
  if (p.day < 1 || p.day > int(daysInMonth(checkYear, unsigned(p.month)))) return std::nullopt;
  return p;
}

// Midnight UTC of a date whose day may overflow its month (Feb 29 of a common year → Mar 1).
int64_t utcMidnight(int64_t y, int m, int d) {
  return (daysFromCivil(y, unsigned(m), 1) + d - 1) * kDaySeconds;
}

}  // namespace

std::optional<int64_t> parseFlexibleDate(std::string_view text, const Clock& clock,
                                         const TimeZone& local) {
  static const std::vector<Form> forms = makeForms();
  for (const Form& f : forms) {
    auto p = matchForm(f, text);
    if (!p) continue;
    if (f.hasYear) return utcMidnight(p->year, p->month, p->day);
    const int64_t now = nowSeconds(clock);
    const int64_t year = localTime(now, local.offsetAt(now)).date.y;
    int64_t date = utcMidnight(year, p->month, p->day);
    if (date < now) date = utcMidnight(year + 1, p->month, p->day);
    return date;
  }
  return std::nullopt;
}

// ------------------------------------------------------------------------- days until / since

std::vector<Item> ParseDateCalc(std::string_view query, const Clock& clock) {
  return ParseDateCalc(query, clock, TimeZone::local());
}

std::vector<Item> ParseDateCalc(std::string_view query, const Clock& clock, const TimeZone& local) {
  const std::string lower = lowerEachReplacingInvalid(query);
  std::string_view q = trim(lower);
  const bool until = startsWith(q, "days until ") || startsWith(q, "days to ");
  const bool since = !until && (startsWith(q, "days since ") || startsWith(q, "days from "));
  if (until || since) {
    std::string_view rest = until ? trimPrefix(trimPrefix(q, "days until "), "days to ")
                                  : trimPrefix(trimPrefix(q, "days since "), "days from ");
    auto date = parseFlexibleDate(trim(rest), clock, local);
    if (!date) return {};
    const int64_t diffMs = *date * 1000 - clock.unixMillis();
    const int64_t n = until ? ceilDiv(diffMs, kDaySeconds * 1000) : floorDiv(-diffMs, kDaySeconds * 1000);
    const Civil c = civilFromDays(*date / kDaySeconds);
    return {dateItem(strformat("%lld %s", static_cast<long long>(n), n == 1 ? "day" : "days"),
                     strformat("%s %s", until ? "Until" : "Since", longDate(c).c_str()), "📅")};
  }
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
  } else if ((at = s.find('-')) != std::string_view::npos) {
    sign = -1;
  } else {
    return {};
  }
  const auto words = splitFields(trim(s.substr(at + 1)));
  if (words.empty()) return {};
  // A whole number with an optional sign; anything beyond ten thousand years is no date.
  std::string_view num = words[0];
  if (!num.empty() && num[0] == '+') num.remove_prefix(1);
  int64_t amount = 0;
  auto [end, ec] = std::from_chars(num.data(), num.data() + num.size(), amount);
  if (ec != std::errc() || end != num.data() + num.size() || num.empty()) return {};
  constexpr int64_t kMaxAmount = 10'000'000;
  if (amount > kMaxAmount || amount < -kMaxAmount) return {};
  amount *= sign;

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
  const int64_t y = floorDiv(totalMonths, 12);
  const unsigned m = unsigned(totalMonths - y * 12) + 1;
  const int64_t resultDays = daysFromCivil(y, m, 1) + lt.date.d - 1 + days;
  const Civil c = civilFromDays(resultDays);
  if (c.y < 0 || c.y > 9999) return {};
  return {dateItem(longDate(c),
                   strformat("%s · %04lld-%02u-%02u", kWeekdays[weekdayFromDays(resultDays)],
                             static_cast<long long>(c.y), c.m, c.d),
                   "📅")};
}

}  // namespace tulvo
