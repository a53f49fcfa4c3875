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
  // The first byte picks the instant and zone; the rest is the query.
  const int64_t instants[] = {0, 1766224800000, 1709208000000, 253402300799000, -62135596800000};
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
