// The IANA zone database as this system has it: compiled zone files (TZDIR or
// /usr/share/zoneinfo) first, ICU's copy where no file exists.
#include <unicode/ucal.h>
#include <unicode/uenum.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/fileutil.hpp"
#include "core/strutil.hpp"
#include "core/utf8.hpp"
#include "tools/civil.hpp"
#include "tools/timeutils.hpp"

namespace tulvo {

using namespace civil;

namespace {

// A POSIX TZ rule ("CET-1CEST,M3.5.0,M10.5.0/3"), used past a zone file's last transition.
struct PosixRule {
  // `month`, `week` and `wday` belong to kind 'M', and `day` to the other two kinds.
  struct Edge {
    char kind = 'M';  // 'M' month.week.day, 'J' 1-based day skipping Feb 29, 'D' 0-based day
    int month = 0, week = 0, wday = 0, day = 0;
    // Stays at 02:00, the POSIX default, when the rule gives no "/time" for this edge.
    int time = 7200;  // seconds after local midnight
  };
  int stdOff = 0;  // seconds east of UTC
  int dstOff = 0;
  bool hasDst = false;
  // Daylight saving begins at `start`, written in standard time, and stops at `end`, written in
  // daylight time.
  Edge start, end;
};

}  // namespace

// Holds one of three sources, which offsetAt tests in this order: an ICU id, a rule or fixed
// offset without transitions, or a transition list with an optional rule after it. When icuId is
// empty, `offsets` needs at least one entry, because offsetAt reads its front.
struct ZoneData {
  std::vector<int64_t> transitions;  // ascending instants
  // Runs parallel to `transitions`; each value is an index into `offsets`.
  std::vector<uint8_t> typeIndex;    // type taking effect at each transition
  std::vector<int32_t> offsets;      // utoff of each local time type
  std::optional<PosixRule> rule;
  std::string icuId;  // set when offsets come from ICU instead of a zone file
};

namespace {

// --- POSIX TZ footer

bool parsePosixName(std::string_view& s) {
  // Names with digits or signs are written in angle brackets, as in "<+0330>-3:30". The name is
  // only skipped, since offsets are all that is kept.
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

// Leaves s and out untouched when there is no digit. maxDigits, at most 3 in the calls here, keeps
// the value small enough for an int.
bool parseNumber(std::string_view& s, int& out, int maxDigits) {
  int n = 0, v = 0;
  while (n < maxDigits && n < int(s.size()) && s[n] >= '0' && s[n] <= '9')
    v = v * 10 + (s[n++] - '0');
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
  // The sign covers the whole value, so "-5:45" is -20700 and not -5 hours plus 45 minutes.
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
    // Week 5 means the last such weekday of the month; edgeLocal relies on these ranges.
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
  // Each parser removes what it read from the front of s, so the calls must follow the order of
  // the text.
  if (!parsePosixName(s) || !parsePosixTime(s, off)) return std::nullopt;
  // POSIX counts offsets west of UTC as positive, and this code counts east. "CET-1CEST" reads
  // -3600 here and is stored as +3600.
  r.stdOff = -off;
  if (s.empty()) return r;
  if (!parsePosixName(s)) return std::nullopt;
  r.hasDst = true;
  // Daylight time is one hour ahead unless the text gives its own offset, which makes CEST +7200.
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
    // Finds the first wanted weekday, then adds whole weeks. For M10.5.0 in 2025, October 1 is a
    // Wednesday (3), so the first Sunday is the 5th and the fifth would be the 33rd. The loop
    // below takes a week off and lands on October 26.
    int d = 1 + (e.wday - int(weekdayFromDays(first)) + 7) % 7 + (e.week - 1) * 7;
    while (d > int(daysInMonth(y, unsigned(e.month)))) d -= 7;
    day = first + d - 1;
  } else if (e.kind == 'J') {
    // Day 60 is March 1 in every year under this kind, so a leap year needs one more day from
    // there on.
    day = daysFromCivil(y, 1, 1) + e.day - 1 + (isLeap(y) && e.day >= 60 ? 1 : 0);
  } else {
    day = daysFromCivil(y, 1, 1) + e.day;
  }
  return day * kDaySeconds + e.time;
}

int posixOffset(const PosixRule& r, int64_t t) {
  if (!r.hasDst) return r.stdOff;
  const int64_t y = civilFromDays(floorDiv(t + r.stdOff, kDaySeconds)).y;
  // Each edge is converted with the offset in force just before it. For the CET rule, 02:00 minus
  // one hour and 03:00 minus two hours both give 01:00 UTC.
  const int64_t start = edgeLocal(r.start, y) - r.stdOff;
  const int64_t end = edgeLocal(r.end, y) - r.dstOff;
  // South of the equator daylight saving spans the new year, so start comes after end and the year
  // is daylight time except between end and start.
  const bool dst = start < end ? (t >= start && t < end) : !(t >= end && t < start);
  return dst ? r.dstOff : r.stdOff;
}

// --- TZif files

uint32_t be32(const unsigned char* p) {
  // Widening each byte before the shift keeps a high top byte from overflowing a signed int.
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}
int64_t be64(const unsigned char* p) { return int64_t(uint64_t(be32(p)) << 32 | be32(p + 4)); }

std::shared_ptr<ZoneData> parseTzif(const std::string& bytes) {
  const auto* b = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  auto header = [&](size_t at, std::array<uint32_t, 6>& c) {
    // The length test comes first, so the 44 header bytes, with the six counts from byte 20, can
    // be read without further checks.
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
    // From version 2 on, the file repeats its data with 8-byte times. This is the size of the
    // first block, with 4-byte times, which is skipped to reach the second header.
    const uint64_t v1 =
        uint64_t(c[3]) * 5 + uint64_t(c[4]) * 6 + c[5] + uint64_t(c[2]) * 8 + c[1] + c[0];
    at += size_t(v1);
    if (!header(at, c)) return nullptr;
    at += 44;
    timeSize = 8;
  }
  const uint64_t need = uint64_t(c[3]) * (uint64_t(timeSize) + 1) + uint64_t(c[4]) * 6 + c[5] +
                        uint64_t(c[2]) * (uint64_t(timeSize) + 4) + c[1] + c[0];
  // One length check covers all the reads in the loops below. Requiring at least one type gives
  // offsetAt an entry to fall back on.
  if (c[4] == 0 || at + need > n) return nullptr;
  auto z = std::make_shared<ZoneData>();
  // The cast to int32_t keeps the sign, so 4-byte times before 1970 stay negative.
  for (uint32_t i = 0; i < c[3]; ++i)
    z->transitions.push_back(timeSize == 8 ? be64(b + at + 8 * i) : int32_t(be32(b + at + 4 * i)));
  at += size_t(c[3]) * size_t(timeSize);
  for (uint32_t i = 0; i < c[3]; ++i) {
    // offsetAt uses these values as indexes without a check, so one that is out of range rejects
    // the whole file.
    if (b[at + i] >= c[4]) return nullptr;
    z->typeIndex.push_back(b[at + i]);
  }
  at += c[3];
  // A type record has six bytes; only the leading four, the offset, are kept.
  for (uint32_t i = 0; i < c[4]; ++i) z->offsets.push_back(int32_t(be32(b + at + 6 * i)));
  // `at` has already moved past the times and their type indexes, so only the rest of the block is
  // added. It then stands at the footer's opening newline.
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
  // Runs before the name is joined to a directory path, so an absolute name or one that climbs
  // with ".." never reaches that step.
  if (name.empty() || name.size() > 128 || name.front() == '/') return false;
  for (const auto& part : split(name, '/')) {
    if (part.empty() || part == "." || part == "..") return false;
  }
  // Blanks and dots fail as well, so "ho chi minh" cannot load directly and has to go through
  // findName.
  return std::all_of(name.begin(), name.end(), [](char ch) {
    return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') ||
           ch == '/' || ch == '_' || ch == '-' || ch == '+';
  });
}

// A directory of the zone tree ("Europe") reads as "no zone".
std::shared_ptr<ZoneData> readTzifFile(const std::string& path) {
  std::error_code ec;
  // Passing `ec` keeps a missing path from throwing; links are followed, so a linked
  // /etc/localtime counts as a file.
  if (!std::filesystem::is_regular_file(path, ec)) return nullptr;
  auto bytes = readFile(path, 1 << 20);
  return bytes ? parseTzif(*bytes) : nullptr;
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
      // Code points above U+FFFF need two UTF-16 units: U+1F600 leaves 0xF600, which gives 0xD83D
      // and 0xDE00.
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
  // Only the isSystem flag is used. The canonical name is dropped, so load keeps the name it was
  // asked for.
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
  // The standard offset and the daylight part are separate fields and must be added. ICU calls do
  // nothing once `st` holds an error, so one check at the end covers all three steps; a failure
  // answers 0.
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

namespace {

// Every zone name this system knows (its zone files, then ICU's list), by lower-cased name, and
// by lower-cased city ("buenos_aires") for the names that are a region and a city.
struct ZoneNames {
  // Both maps keep the first name added for a key, so a zone file's spelling wins over ICU's.
  std::unordered_map<std::string, std::string> byName, byCity;

  void add(const std::string& n) {
    if (!safeZoneName(n)) return;
    byName.emplace(toLowerAscii(n), n);
    // Takes the part after the last slash, so America/Argentina/Buenos_Aires is found as
    // "buenos_aires".
    const size_t slash = n.rfind('/');
    if (slash != std::string::npos && n.compare(0, 4, "Etc/") != 0)
      byCity.emplace(toLowerAscii(n.substr(slash + 1)), n);
  }
};

const ZoneNames& zoneNames() {
  static const ZoneNames names = [] {
    ZoneNames z;
    std::error_code ec;
    const std::filesystem::path root = zoneDir();
    // When the directory cannot be opened, `ec` is set and the loop is skipped, leaving ICU's list
    // as the only source.
    std::filesystem::recursive_directory_iterator it(root, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
      const auto rel = it->path().lexically_relative(root).generic_string();
      if (it->is_directory(ec)) {
        // Copies of the tree under other rules, not further zones.
        if (rel == "posix" || rel == "right") it.disable_recursion_pending();
        continue;
      }
      // Zone files have no dot in their names (tzdata.zi, zone.tab and the like are tables).
      if (rel.find('.') == std::string::npos && rel != "posixrules" && rel != "leapseconds")
        z.add(rel);
    }
    UErrorCode st = U_ZERO_ERROR;
    if (UEnumeration* e = ucal_openTimeZones(&st); U_SUCCESS(st) && e) {
      int32_t len = 0;
      while (const char* id = uenum_next(e, &len, &st)) {
        if (U_FAILURE(st)) break;
        z.add(std::string(id, size_t(len)));
      }
      uenum_close(e);
    }
    return z;
  }();
  return names;
}

}  // namespace

std::string TimeZone::findName(std::string_view name) {
  const ZoneNames& z = zoneNames();
  std::string key = toLowerAscii(name);
  // A full name wins over a city. The key must be lower-cased the same way as in ZoneNames::add,
  // or nothing would match.
  if (auto it = z.byName.find(key); it != z.byName.end()) return it->second;
  // A city on its own: "lagos", "ho chi minh", "st johns".
  if (key.find('/') == std::string::npos) {
    // Zone names write blanks as underscores, so "ho chi minh" becomes "ho_chi_minh" before the
    // city lookup.
    std::replace(key.begin(), key.end(), ' ', '_');
    if (auto it = z.byCity.find(key); it != z.byCity.end()) return it->second;
  }
  return {};
}

TimeZone TimeZone::utc() {
  auto z = std::make_shared<ZoneData>();
  // With no transitions and no rule, offsetAt answers this single entry for any instant.
  z->offsets.push_back(0);
  return TimeZone(std::move(z));
}

TimeZone TimeZone::local() {
  if (const char* tz = std::getenv("TZ"); tz && *tz) {
    std::string_view name(tz);
    if (name.front() == ':') name.remove_prefix(1);
    if (auto z = load(name)) return *z;
    // A full rule such as "CET-1CEST,M3.5.0,M10.5.0/3" is no zone name, since load rejects its
    // commas and dots, so it is parsed here. A TZ value that fits neither way falls through to the
    // system's own setting.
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
  // A name too long for the buffer is reported as a failure, so `len` stays within `buf` in the
  // loop.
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
  // Before the first recorded change the first type in the file applies.
  if (t < z.transitions.front()) return z.offsets.front();
  // The rule takes over only from the last transition on; without one, that transition's offset
  // simply continues.
  if (t >= z.transitions.back() && z.rule) return posixOffset(*z.rule, t);
  auto it = std::upper_bound(z.transitions.begin(), z.transitions.end(), t);
  // upper_bound finds the first transition after t, and the one before it is in force. With
  // transitions at 100 and 200, t = 150 uses the first and t = 200 the second. The index cannot
  // fall below 0, because earlier instants have already returned.
  return z.offsets[z.typeIndex[size_t(it - z.transitions.begin()) - 1]];
}

}  // namespace tulvo
