#pragma once
// Proleptic Gregorian calendar arithmetic shared by the zone database and the date tools.
#include <cstdint>

namespace tulvo::civil {

inline constexpr int64_t kDaySeconds = 86400;

// Days since 1970-01-01 of a proleptic Gregorian date (month and day may be out of range only
// through the callers' own normalisation).
inline int64_t daysFromCivil(int64_t y, unsigned m, unsigned d) {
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

inline Civil civilFromDays(int64_t z) {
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

inline int64_t floorDiv(int64_t a, int64_t b) {
  return a / b - ((a % b != 0) && ((a < 0) != (b < 0)));
}
inline int64_t ceilDiv(int64_t a, int64_t b) { return -floorDiv(-a, b); }

inline bool isLeap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }
inline unsigned daysInMonth(int64_t y, unsigned m) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && isLeap(y) ? 29 : kDays[m - 1];
}
// 0 = Sunday.
inline unsigned weekdayFromDays(int64_t z) { return unsigned(((z % 7) + 11) % 7); }

// Local wall-clock fields of an instant.
struct LocalTime {
  Civil date;
  int64_t days;  // days since the epoch of the local date
  int hour, minute;
  unsigned weekday;
};

inline LocalTime localTime(int64_t unixSeconds, int offset) {
  const int64_t local = unixSeconds + offset;
  const int64_t days = floorDiv(local, kDaySeconds);
  const int64_t secs = local - days * kDaySeconds;
  return {civilFromDays(days), days, int(secs / 3600), int(secs / 60 % 60), weekdayFromDays(days)};
}

}  // namespace tulvo::civil
