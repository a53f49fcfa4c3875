#include "tools/timeutils.hpp"

#include <gtest/gtest.h>

#include "core/i18n.hpp"

#include <cstdlib>

namespace tulvo {
namespace {

// 2025-12-20 10:00:00 UTC, a Saturday.
constexpr int64_t kDec20 = 1766224800;

Item one(const std::vector<Item>& items) {
  EXPECT_EQ(items.size(), 1u);
  return items.empty() ? Item{} : items[0];
}

// Offsets checked against `TZ=<zone> date -d @<t> +%z` on the system's tz database.
TEST(TimeZoneTest, OffsetsAgreeWithSystemDatabase) {
  struct Case {
    const char* zone;
    int64_t t;
    int offsetMinutes;
  };
  const Case cases[] = {
      {"Asia/Tokyo", kDec20, 540},
      {"America/New_York", kDec20, -300},
      {"America/New_York", 1783000000, -240},
      {"Asia/Kolkata", kDec20, 330},
      {"America/St_Johns", kDec20, -210},
      {"America/St_Johns", 1783000000, -150},
      {"Asia/Almaty", kDec20, 300},
      {"Africa/Cairo", kDec20, 120},
      {"Africa/Cairo", 1783000000, 180},
      {"Pacific/Auckland", kDec20, 780},
      {"Pacific/Auckland", 1783000000, 720},
      {"America/Mexico_City", 1783000000, -360},
      // Past the zone files' explicit transitions: the POSIX rule decides.
      {"Europe/Paris", 4118000000, 120},
      {"Europe/Paris", 4133000000, 60},
      {"Pacific/Auckland", 4118000000, 720},
      {"Pacific/Auckland", 4133000000, 780},
      {"America/St_Johns", 4133000000, -210},
      {"Europe/Paris", 4109878799, 60},
      {"Europe/Paris", 4109878800, 120},
      {"Europe/Paris", 4128627599, 120},
      {"Europe/Paris", 4128627600, 60},
  };
  for (const auto& c : cases) {
    auto z = TimeZone::load(c.zone);
    ASSERT_TRUE(z) << c.zone;
    EXPECT_EQ(z->offsetAt(c.t), c.offsetMinutes * 60) << c.zone << " at " << c.t;
  }
}

TEST(TimeZoneTest, RejectsUnknownAndUnsafeNames) {
  for (const char* name :
       {"narnia", "europe/paris", "", "../../etc/passwd", "/etc/localtime",
        "Europe/../Europe/Paris", "zone.tab", "GMT+5x", "\xff\xfe", "Europe", "America/"}) {
    EXPECT_FALSE(TimeZone::load(name)) << name;
  }
  EXPECT_TRUE(TimeZone::load("UTC"));
}

TEST(TimeZoneTest, LocalZoneFromTheEnvironment) {
  struct Case {
    const char* tz;
    int64_t t;
    int offsetMinutes;
  };
  const Case cases[] = {
      {":Asia/Tokyo", kDec20, 540},
      {"Asia/Kolkata", kDec20, 330},
      {"EST5EDT,M3.2.0,M11.1.0", kDec20, -300},
      {"EST5EDT,M3.2.0,M11.1.0", 1783000000, -240},
      {"<+0330>-3:30", kDec20, 210},
  };
  for (const auto& c : cases) {
    ::setenv("TZ", c.tz, 1);
    EXPECT_EQ(TimeZone::local().offsetAt(c.t), c.offsetMinutes * 60) << c.tz;
  }
  ::unsetenv("TZ");
}

TEST(TimeZoneTest, AliasTableCoversEveryRow) {
  EXPECT_EQ(zoneForAlias("est"), "America/New_York");
  EXPECT_EQ(zoneForAlias("cst_cn"), "Asia/Shanghai");
  EXPECT_EQ(zoneForAlias("copenhagen"), "Europe/Copenhagen");
  EXPECT_EQ(zoneForAlias("narnia"), "");
  // Every alias target loads.
  for (const char* a :
       {"est",       "cst",         "mst",       "pst",      "gmt",          "cet",     "eet",
        "msk",       "ist",         "jst",       "kst",      "cct",          "hkt",     "sgt",
        "aest",      "nzst",        "utc",       "paris",    "dubai",        "toronto", "vancouver",
        "sao paulo", "mexico city", "istanbul",  "cairo",    "johannesburg", "bangkok", "jakarta",
        "tbilisi",   "baku",        "yerevan",   "tashkent", "almaty",       "rome",    "madrid",
        "lisbon",    "amsterdam",   "warsaw",    "prague",   "vienna",       "athens",  "helsinki",
        "stockholm", "oslo",        "copenhagen"}) {
    EXPECT_TRUE(TimeZone::load(zoneForAlias(a))) << a;
  }
}

TEST(TimeUtilsTest, TimezoneItems) {
  FakeClock clock(kDec20 * 1000);
  struct Case {
    const char* query;
    const char* name;
    const char* desc;
  };
  const Case cases[] = {
      {"time tokyo", "7:00 PM", "Tokyo · Sat, Dec 20 (UTC+9) · 19:00"},
      {"tz est", "5:00 AM", "Est · Sat, Dec 20 (UTC-5) · 05:00"},
      {"time europe/paris", "11:00 AM", "Europe/Paris · Sat, Dec 20 (UTC+1) · 11:00"},
      {"time delhi", "3:30 PM", "Delhi · Sat, Dec 20 (UTC+5) · 15:30"},
      {"time pacific/marquesas", "12:30 AM", "Pacific/Marquesas · Sat, Dec 20 (UTC-9) · 00:30"},
      // Zone names match in any letter case; the desc keeps the title rule.
      {"time America/St_Johns", "6:30 AM", "America/St_johns · Sat, Dec 20 (UTC-3) · 06:30"},
      {"time asia/ho_chi_minh", "5:00 PM", "Asia/Ho_chi_minh · Sat, Dec 20 (UTC+7) · 17:00"},
      {"time america/argentina/buenos_aires", "7:00 AM",
       "America/Argentina/Buenos_aires · Sat, Dec 20 (UTC-3) · 07:00"},
      // A city alone, and "time in <place>".
      {"time lagos", "11:00 AM", "Lagos · Sat, Dec 20 (UTC+1) · 11:00"},
      {"time in tokyo", "7:00 PM", "Tokyo · Sat, Dec 20 (UTC+9) · 19:00"},
      {"time los_angeles", "2:00 AM", "Los_angeles · Sat, Dec 20 (UTC-8) · 02:00"},
      {"time utc", "10:00 AM", "Utc · Sat, Dec 20 (UTC+0) · 10:00"},
      {"  TIME   New York ", "5:00 AM", "New York · Sat, Dec 20 (UTC-5) · 05:00"},
      {"time auckland", "11:00 PM", "Auckland · Sat, Dec 20 (UTC+13) · 23:00"},
      {"time narnia", "Unknown timezone", "narnia"},
      {"time in narnia", "Unknown timezone", "narnia"},
  };
  for (const auto& c : cases) {
    Item it = one(parseTimezone(c.query, clock));
    EXPECT_EQ(it.name, c.name) << c.query;
    EXPECT_EQ(it.desc, c.desc) << c.query;
    // An unknown zone is a failure row, not an answer.
    EXPECT_EQ(it.icon, std::string_view(c.name) == "Unknown timezone" ? "❌" : "🕐") << c.query;
    EXPECT_EQ(it.category, "calc");
  }
  // Midnight and noon on the 12-hour clock.
  clock.setUnixMillis((kDec20 - 10 * 3600) * 1000);
  EXPECT_EQ(one(parseTimezone("time utc", clock)).name, "12:00 AM");
  clock.setUnixMillis((kDec20 + 2 * 3600 + 5 * 60) * 1000);
  EXPECT_EQ(one(parseTimezone("time utc", clock)).name, "12:05 PM");

  for (const char* q : {"time ", "time", "tz   ", "timezone tokyo", "clock tokyo", ""}) {
    EXPECT_TRUE(parseTimezone(q, clock).empty()) << q;
  }
}

TEST(TimeUtilsTest, TitleRule) {
  EXPECT_EQ(titleCaseWords("europe/paris"), "Europe/Paris");
  EXPECT_EQ(titleCaseWords("it's NEW_york"), "It'S New_york");
  EXPECT_EQ(titleCaseWords("ünïcode wörld"), "Ünïcode Wörld");
}

TEST(TimeUtilsTest, FlexibleDateForms) {
  FakeClock clock(kDec20 * 1000);
  const TimeZone utc = TimeZone::utc();
  const int64_t dec25 = 1766620800;  // 2025-12-25 00:00 UTC
  for (const char* text : {"2025-12-25", "12/25/2025", "25.12.2025", "Dec 25, 2025",
                           "December 25, 2025", "dec 25 2025", "25 Dec 2025", "25 december 2025",
                           "dec 25", "DECEMBER 25", "25 dec", "25 december", "dec  25,  2025"}) {
    EXPECT_EQ(parseFlexibleDate(text, clock, utc), dec25) << text;
  }
  EXPECT_EQ(parseFlexibleDate("dec 05", clock, utc), 1796428800);  // 2026-12-05
  EXPECT_EQ(parseFlexibleDate("Feb 29, 2024", clock, utc), 1709164800);
  // A day that needs a leap year waits for the next one.
  EXPECT_EQ(parseFlexibleDate("feb 29", clock, utc), 1835395200);  // 2028-02-29
  for (const char* text : {"1/2/2025", "yesterday", "2025-13-01", "2025-02-30", "Feb 29, 2025",
                           "dec 32", "dec 255", "sept 5", "25.12.25", "2025-12-25x", "", "dece 25",
                           "12025-01-01", "\xff\xfe 25", "dec 25, 99999999999999999999"}) {
    EXPECT_FALSE(parseFlexibleDate(text, clock, utc)) << text;
  }
}

TEST(TimeUtilsTest, DaysUntilAndSince) {
  FakeClock clock(kDec20 * 1000);
  const TimeZone utc = TimeZone::utc();
  struct Case {
    const char* query;
    const char* name;
    const char* desc;
  };
  const Case cases[] = {
      {"days until dec 25", "5 days", "Until December 25, 2025"},
      {"days until 2025-12-21", "1 day", "Until December 21, 2025"},
      {"days since 2025-12-19", "1 day", "Since December 19, 2025"},
      {"days until 12/25/2025", "5 days", "Until December 25, 2025"},
      {"days to 25.12.2025", "5 days", "Until December 25, 2025"},
      {"days from 2025-12-20", "0 days", "Since December 20, 2025"},
      {"days since 2025-12-20", "0 days", "Since December 20, 2025"},
      // A month and day that is today counts as today, either way.
      {"days until dec 20", "0 days", "Until December 20, 2025"},
      {"days since dec 20", "0 days", "Since December 20, 2025"},
      {"days since december 20", "0 days", "Since December 20, 2025"},
      {"days until dec 19", "364 days", "Until December 19, 2026"},
      {"days until feb 29", "801 days", "Until February 29, 2028"},
      // Named days.
      {"days until christmas", "5 days", "Until December 25, 2025"},
      {"days until new year", "12 days", "Until January 1, 2026"},
      {"days until new year's eve", "11 days", "Until December 31, 2025"},
      {"days until halloween", "315 days", "Until October 31, 2026"},
      {"days until 2025-12-19", "-1 days", "Until December 19, 2025"},
      {"days since 2024-01-01", "719 days", "Since January 1, 2024"},
      {"days until 2500-01-01", "173137 days", "Until January 1, 2500"},
      {"days since 0001-01-01", "739604 days", "Since January 1, 0001"},
  };
  for (const auto& c : cases) {
    Item it = one(parseDateCalc(c.query, clock, utc));
    EXPECT_EQ(it.name, c.name) << c.query;
    EXPECT_EQ(it.desc, c.desc) << c.query;
    EXPECT_EQ(it.icon, "📅");
    EXPECT_EQ(it.category, "calc");
  }
  for (const char* q : {"days until 1/2/2025", "days until yesterday", "days until", "days 5",
                        "date tomorrow", "today", "days since \xff"}) {
    EXPECT_TRUE(parseDateCalc(q, clock, utc).empty()) << q;
  }
}

// Words and the order of a date follow the page language; the digits, the 12-hour clock and the
// ISO date stay as they are.
TEST(TimeUtilsTest, DatesInThePagesLanguage) {
  FakeClock clock(kDec20 * 1000);
  const TimeZone utc = TimeZone::utc();
  struct Case {
    i18n::Lang lang;
    const char* query;
    const char* name;
    const char* desc;
  } cases[] = {
      {i18n::Lang::de, "days until christmas", "5 Tage", "Bis 25. Dezember 2025"},
      {i18n::Lang::ja, "days until 2026-01-01", "12 日", "2026年1月1日 まで"},
      {i18n::Lang::ru, "days since 2025-12-19", "1 день", "С 19 декабря 2025 г."},
      {i18n::Lang::fr, "date +1 day", "21 décembre 2025", "dimanche · 2025-12-21"},
      {i18n::Lang::de, "time tokyo", "7:00 PM", "Tokyo · Sa., 20. Dez. (UTC+9) · 19:00"},
      {i18n::Lang::ja, "time tokyo", "7:00 PM", "Tokyo · 12月20日(土) (UTC+9) · 19:00"},
  };
  for (const auto& c : cases) {
    i18n::LangScope scope(c.lang);
    std::string q = c.query;
    auto items = q.starts_with("time") ? parseTimezone(q, clock) : parseDateCalc(q, clock, utc);
    Item it = one(items);
    EXPECT_EQ(it.name, c.name) << c.query;
    EXPECT_EQ(it.desc, c.desc) << c.query;
  }
}

TEST(TimeUtilsTest, CurrentYearIsTheLocalOne) {
  // 2026-01-01 02:00 UTC is still 2025 in New York: "jan 1" of the local year has passed and
  // moves on only once, to a date that began two hours ago.
  FakeClock clock(1767232800LL * 1000);
  auto ny = TimeZone::load("America/New_York");
  ASSERT_TRUE(ny);
  Item local = one(parseDateCalc("days until jan 1", clock, *ny));
  EXPECT_EQ(local.name, "0 days");
  EXPECT_EQ(local.desc, "Until January 1, 2026");
  // In UTC it is January 1 already: today counts as today.
  EXPECT_EQ(one(parseDateCalc("days until jan 1", clock, TimeZone::utc())).desc,
            "Until January 1, 2026");
}

TEST(TimeUtilsTest, DateArithmetic) {
  FakeClock clock(kDec20 * 1000);
  const TimeZone utc = TimeZone::utc();
  struct Case {
    const char* query;
    const char* name;
    const char* desc;
  };
  const Case cases[] = {
      {"date + 3 weeks", "January 10, 2026", "Saturday · 2026-01-10"},
      {"today + 21", "January 10, 2026", "Saturday · 2026-01-10"},
      {"date - 1 month", "November 20, 2025", "Thursday · 2025-11-20"},
      {"date +5 years", "December 20, 2030", "Friday · 2030-12-20"},
      {"date 2024-01-01 + 5 days", "December 25, 2025", "Thursday · 2025-12-25"},
      {"date + 2 fortnights", "December 22, 2025", "Monday · 2025-12-22"},
      {"today - 20 d", "November 30, 2025", "Sunday · 2025-11-30"},
      {"date + -1 day", "December 19, 2025", "Friday · 2025-12-19"},
      {"date + 0", "December 20, 2025", "Saturday · 2025-12-20"},
  };
  for (const auto& c : cases) {
    Item it = one(parseDateCalc(c.query, clock, utc));
    EXPECT_EQ(it.name, c.name) << c.query;
    EXPECT_EQ(it.desc, c.desc) << c.query;
    EXPECT_EQ(it.icon, "📅");
  }
  for (const char* q : {"date + x days", "date tomorrow", "date +", "date + 1.5 days",
                        "date + 99999999999999999999 days", "date + 99999999 years", "date - -"}) {
    EXPECT_TRUE(parseDateCalc(q, clock, utc).empty()) << q;
  }
}

TEST(TimeUtilsTest, MonthArithmeticNormalisesOverflow) {
  const TimeZone utc = TimeZone::utc();
  struct Case {
    int64_t now;
    const char* query;
    const char* name;
  };
  const Case cases[] = {
      {1738324800, "date + 1 month", "March 3, 2025"},    // 2025-01-31
      {1706702400, "date + 1 month", "March 2, 2024"},    // 2024-01-31, leap year
      {1709208000, "date + 1 year", "March 1, 2025"},     // 2024-02-29
      {1709208000, "date - 12 months", "March 1, 2023"},  // 2024-02-29
      {1767182400, "date + 1 day", "January 1, 2026"},    // 2025-12-31
  };
  for (const auto& c : cases) {
    FakeClock clock(c.now * 1000);
    EXPECT_EQ(one(parseDateCalc(c.query, clock, utc)).name, c.name) << c.query;
  }
}

TEST(TimeUtilsTest, ArithmeticUsesTheLocalDate) {
  // 2025-12-20 22:00 UTC is already December 21 in Tokyo.
  FakeClock clock((kDec20 + 12 * 3600) * 1000);
  auto tokyo = TimeZone::load("Asia/Tokyo");
  ASSERT_TRUE(tokyo);
  EXPECT_EQ(one(parseDateCalc("date + 1", clock, *tokyo)).name, "December 22, 2025");
  EXPECT_EQ(one(parseDateCalc("date + 1", clock, TimeZone::utc())).name, "December 21, 2025");
}

}  // namespace
}  // namespace tulvo
