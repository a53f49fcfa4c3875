// Feeds arbitrary text to the date and time-zone parsers at a few fixed instants and zones.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/clock.hpp"
#include "tools/timeutils.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const tulvo::TimeZone utc = tulvo::TimeZone::utc();
  static const tulvo::TimeZone tokyo = tulvo::TimeZone::load("Asia/Tokyo").value_or(utc);
  if (size == 0) return 0;
  // The first byte picks the instant and zone; the rest is the query. The clock keeps
  // nanoseconds in 64 bits, so the instants stay within its years 1678..2262: the last second
  // of 2199 and the first of 1900 stand in for far dates.
  const int64_t instants[] = {0, 1766224800000, 1709208000000, 7258118399000, -2208988800000};
  tulvo::FakeClock clock(instants[data[0] % 5]);
  const tulvo::TimeZone& zone = data[0] & 8 ? tokyo : utc;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  (void)tulvo::parseFlexibleDate(text, clock, zone);
  (void)tulvo::parseDateCalc(text, clock, zone);
  (void)tulvo::parseDateCalc("days until " + text, clock, zone);
  (void)tulvo::parseDateCalc("days since " + text, clock, zone);
  (void)tulvo::parseDateCalc("date +" + text, clock, zone);
  (void)tulvo::parseDateCalc("today -" + text, clock, zone);
  (void)tulvo::parseTimezone("time " + text, clock);
  (void)tulvo::titleCaseWords(text);
  return 0;
}
