#pragma once
// Date and time tools: the time in another zone ("time tokyo"), days until/since a date
// ("days until dec 25") and today moved by a calendar amount ("date + 3 weeks").
//
// Every "now" comes from the injected Clock and every local reading from an explicit TimeZone,
// so answers are reproducible at a fixed instant and zone. All functions are thread-safe.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.hpp"
#include "core/item.hpp"

namespace tulvo {

struct ZoneData;

/// A zone of the IANA time-zone database: the UTC offset at any instant.
/// Offsets come from the system's compiled zone files (TZDIR or /usr/share/zoneinfo) when
/// present, so they agree with the system's tz database; otherwise from ICU's copy.
class TimeZone {
 public:
  /// Loads a zone by its exact IANA name ("Europe/Paris"); names are case-sensitive.
  static std::optional<TimeZone> load(std::string_view name);
  /// The real zone name for a name in any letter case ("america/st_johns" → "America/St_Johns"),
  /// or for a city alone ("lagos" → "Africa/Lagos"); empty when the system knows none. The list
  /// is read once, on first use; safe on any thread.
  static std::string findName(std::string_view name);
  /// The system's local zone (TZ, else /etc/localtime, else ICU's default).
  static TimeZone local();
  static TimeZone utc();
  /// Seconds east of UTC at the given instant.
  int offsetAt(int64_t unixSeconds) const;

 private:
  explicit TimeZone(std::shared_ptr<const ZoneData> d) : data_(std::move(d)) {}
  std::shared_ptr<const ZoneData> data_;
};

/// The zone an alias names ("est" → "America/New_York"), or empty when `alias` is none.
std::string_view zoneForAlias(std::string_view alias);

/// "time <zone>" / "tz <zone>": one item with the zone's current time, "Unknown timezone" for a
/// zone that cannot be loaded, or nothing when the query has no zone. Category "calc".
std::vector<Item> parseTimezone(std::string_view query, const Clock& clock);

/// "days until|to <date>", "days since|from <date>", "date|today ±N unit": one item or nothing.
/// `local` is the user's zone (current year, today's date).
std::vector<Item> parseDateCalc(std::string_view query, const Clock& clock, const TimeZone& local);
std::vector<Item> parseDateCalc(std::string_view query, const Clock& clock);

/// Today (in `local`) moved by "+N unit" / "-N unit"; text before the sign is ignored.
std::vector<Item> parseDateArithmetic(std::string_view text, const Clock& clock,
                                      const TimeZone& local);

/// Reads one of the accepted date forms ("2025-12-25", "12/25/2025", "25.12.2025",
/// "Dec 25, 2025", "december 25", "25 dec" ...) as midnight UTC of that day, in Unix seconds.
/// A form without a year takes the current local year, or the next one when that moment passed
/// (a month and day that is today stays today); February 29 takes the next leap year.
std::optional<int64_t> parseFlexibleDate(std::string_view text, const Clock& clock,
                                         const TimeZone& local);

/// Lower-cases, then title-cases every letter at the start or after a separator (ASCII other
/// than letters, digits and "_", or Unicode white space): "europe/paris" → "Europe/Paris".
std::string titleCaseWords(std::string_view s);

}  // namespace tulvo
