/*
 * Feeds tables of short inputs to the text helpers: base64, hex and percent decoding, two duration
 * formats, UTF-8 repair and cutting, and four integer readers. Where helpers differ only in
 * strictness, they share one table, so a row shows their answers side by side.
 */
#include "core/strutil.hpp"

#include <gtest/gtest.h>

#include "core/duration.hpp"
#include "core/utf8.hpp"

namespace tulvo {

TEST(Strutil, Base64RoundTripsAndRejectsJunk) {
  // Covers two, one and no padding characters. The explicit length keeps the zero byte: 00 ff
  // splits into the six-bit values 0, 15 and 60, giving "AP8=".
  struct Case {
    std::string plain, encoded;
  } cases[] = {{"", ""},        {"f", "Zg=="},        {"fo", "Zm8="},
               {"foo", "Zm9v"}, {"foob", "Zm9vYg=="}, {std::string("\0\xff", 2), "AP8="}};
  for (const auto& c : cases) {
    EXPECT_EQ(base64Encode(c.plain), c.encoded);
    std::string back;
    ASSERT_TRUE(base64Decode(c.encoded, back));
    EXPECT_EQ(back, c.plain);
  }
  std::string out;
  EXPECT_FALSE(base64Decode("Zm9v!", out));
  // Data after the padding is refused, not decoded as a second block.
  EXPECT_FALSE(base64Decode("Zg==Zg", out));
}

TEST(Strutil, HexAndPercentDecoding) {
  EXPECT_EQ(parseHex("0"), 0u);
  EXPECT_EQ(parseHex("fFfF"), 0xFFFFu);
  // Sixteen digits just fit in 64 bits; the seventeen-digit value in the list below is 2^64 and
  // must fail instead of wrapping to 0.
  EXPECT_EQ(parseHex("FFFFFFFFFFFFFFFF"), UINT64_MAX);
  for (const char* bad : {"", "0x1", "12g", "-1", "10000000000000000", " 1"})
    EXPECT_FALSE(parseHex(bad)) << bad;

  // lenient copies a broken escape through unchanged, while strict gives nullopt and puts the
  // escape in bad, at most three characters: "%zz1" reports "%zz". plus turns a literal + into a
  // space, but a decoded %2B stays +.
  struct Case {
    std::string in;
    bool plus;
    std::string lenient;
    std::optional<std::string> strict;
    std::string bad;
  };
  const Case cases[] = {
      {"a%20b%2Fc", false, "a b/c", "a b/c", ""},
      {"%e6%97%a5", false, "日", "日", ""},
      {"a+b%2B", true, "a b+", "a b+", ""},
      {"a+b", false, "a+b", "a+b", ""},
      {"%00x", false, std::string("\0x", 2), std::string("\0x", 2), ""},
      {"100%", false, "100%", std::nullopt, "%"},
      {"%4", false, "%4", std::nullopt, "%4"},
      {"%zz1", false, "%zz1", std::nullopt, "%zz"},
      {"ok%4Gtail", false, "ok%4Gtail", std::nullopt, "%4G"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(percentDecode(c.in, c.plus), c.lenient) << c.in;
    std::string bad;
    EXPECT_EQ(percentDecodeStrict(c.in, c.plus, &bad), c.strict) << c.in;
    EXPECT_EQ(bad, c.bad) << c.in;
  }
}

TEST(Duration, CompactUnits) {
  using namespace std::chrono;
  EXPECT_EQ(formatDurationCompact(nanoseconds(0)), "0s");
  EXPECT_EQ(formatDurationCompact(microseconds(400)), "0s");
  EXPECT_EQ(formatDurationCompact(microseconds(1500)), "2ms");
  EXPECT_EQ(formatDurationCompact(milliseconds(12)), "12ms");
  EXPECT_EQ(formatDurationCompact(milliseconds(1234)), "1.234s");
  // 123500 ms is 2 minutes and 3.5 seconds. From an hour up, zero minutes and seconds are still
  // written.
  EXPECT_EQ(formatDurationCompact(milliseconds(123500)), "2m3.5s");
  EXPECT_EQ(formatDurationCompact(hours(1)), "1h0m0s");
}

TEST(Utf8, TruncationNeverSplitsASequence) {
  // The characters take 1, 2 and 3 bytes. A limit of 5 falls inside the last one, so the cut goes
  // back to byte 3.
  std::string s = "a\xc3\xa9\xe2\x82\xac";  // a é €
  EXPECT_EQ(utf8::truncateBytes(s, 2), "a");
  EXPECT_EQ(utf8::truncateBytes(s, 3), "a\xc3\xa9");
  EXPECT_EQ(utf8::truncateBytes(s, 5), "a\xc3\xa9");
  EXPECT_EQ(utf8::length(s), 3u);
  EXPECT_EQ(utf8::length("\xff\xfe"), 2u);
  EXPECT_FALSE(utf8::isValid("\xc3"));
  EXPECT_EQ(utf8::sanitize("a\xffz"), "a\xef\xbf\xbdz");
}

// Takes whole seconds and, unlike the compact form, leaves out zero parts. From an hour up the
// seconds are dropped, so 3661 gives "1h 1m", and hours do not turn into days.
TEST(FormatDuration, Table) {
  std::pair<int64_t, std::string> cases[] = {
      {0, "0s"},         {45, "45s"},  {-5, "-5s"},     {60, "1m"},       {125, "2m 5s"},
      {3599, "59m 59s"}, {3600, "1h"}, {3661, "1h 1m"}, {5400, "1h 30m"}, {86400, "24h"}};
  for (const auto& [s, want] : cases) EXPECT_EQ(formatDuration(s), want) << s;
}

// The integer readers differ in what they make of text around the digits and of overflow.
TEST(IntegerReaders, Table) {
  using O = std::optional<int64_t>;
  const std::string huge = "99999999999999999999";
  // strict wants the whole text to be a number, and prefix reads leading digits but gives nothing
  // on overflow. clamped pins overflow to INT64_MAX or -INT64_MAX, not INT64_MIN. found takes the
  // first digits anywhere and by default ignores a minus, so "-7" gives 7.
  struct Case {
    std::string in;
    O strict, prefix, clamped, found;
  } cases[] = {
      {"42", 42, 42, 42, 42},
      {"-7", -7, -7, -7, 7},
      {"+5", 5, 5, 5, 5},
      {"12ab", {}, 12, 12, 12},
      {"x12", {}, {}, {}, 12},
      {" 3", {}, {}, {}, 3},
      {"", {}, {}, {}, {}},
      {"-", {}, {}, {}, {}},
      {"9223372036854775807", INT64_MAX, INT64_MAX, INT64_MAX, INT64_MAX},
      {huge, {}, {}, INT64_MAX, INT64_MAX},
      {"-" + huge + "s", {}, {}, -INT64_MAX, INT64_MAX},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parseIntegerStrict(c.in), c.strict) << c.in;
    EXPECT_EQ(parseIntegerPrefix(c.in), c.prefix) << c.in;
    EXPECT_EQ(parseIntegerPrefixClamped(c.in), c.clamped) << c.in;
    EXPECT_EQ(findIntegerClamped(c.in), c.found) << c.in;
  }
  EXPECT_EQ(parseIntegerStrict("+5", false), std::nullopt);
  EXPECT_EQ(parseIntegerStrict("5", false), 5);
  EXPECT_EQ(findIntegerClamped("vol:-3", true), -3);
  // A minus counts only directly before the digits; here a letter stands between them.
  EXPECT_EQ(findIntegerClamped("a-b3", true), 3);
}

}  // namespace tulvo
