#pragma once
// Byte-string helpers shared by every module. ASCII-only case rules unless noted.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tulvo {

/// Trims ASCII white space (space, tab, CR, LF, VT, FF) at both ends.
std::string_view trim(std::string_view s);
std::string toLowerAscii(std::string_view s);
std::string toUpperAscii(std::string_view s);
bool iequals(std::string_view a, std::string_view b);
bool startsWith(std::string_view s, std::string_view prefix);
bool endsWith(std::string_view s, std::string_view suffix);
/// Case-insensitive (ASCII) prefix test.
bool istartsWith(std::string_view s, std::string_view prefix);
bool contains(std::string_view s, std::string_view needle);
/// Splits at every occurrence of `sep` (empty parts kept).
std::vector<std::string> split(std::string_view s, char sep);
/// Splits at runs of ASCII white space (no empty parts).
std::vector<std::string> splitFields(std::string_view s);
std::string join(const std::vector<std::string>& parts, std::string_view sep);
std::string replaceAll(std::string s, std::string_view from, std::string_view to);

/// Decimal integer readers: digits after an optional '+' or '-', a magnitude of at most INT64_MAX.
/// Each says in its name what it makes of anything else.
/// The whole text, or nullopt for an empty text, a sign where `allowSign` is false, anything after
/// the digits, or a value out of range.
std::optional<int64_t> parseIntegerStrict(std::string_view s, bool allowSign = true);
/// The integer that starts `s`, whatever follows; nullopt when no digit starts it (after the
/// sign) or the value is out of range.
std::optional<int64_t> parseIntegerPrefix(std::string_view s);
/// As parseIntegerPrefix, but a value out of range is clamped to +/-INT64_MAX.
std::optional<int64_t> parseIntegerPrefixClamped(std::string_view s);
/// The first run of digits anywhere in `s`, negative when `allowSign` and a '-' stands right
/// before it; clamped to +/-INT64_MAX; nullopt when `s` holds no digit.
std::optional<int64_t> findIntegerClamped(std::string_view s, bool allowSign = false);

/// The value of one hexadecimal digit (either case), or -1.
constexpr int hexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
/// A whole text of 1 to 16 hexadecimal digits (no prefix, no sign), or nullopt.
std::optional<uint64_t> parseHex(std::string_view s);

/// Percent-decoding ("%41" is "A"; '+' is a blank when `plusIsSpace`, for query components).
/// Lenient: a '%' not followed by two hex digits stays as it is.
std::string percentDecode(std::string_view s, bool plusIsSpace = false);
/// As percentDecode, but a malformed escape is an error: nullopt, with the escape (up to three
/// bytes from its '%') in `*bad` when given.
std::optional<std::string> percentDecodeStrict(std::string_view s, bool plusIsSpace,
                                               std::string* bad = nullptr);

/// Marks a printf-style function for the compiler's format checks. mingw-w64 formats with its
/// own C99 printf (%zu, %lld), which the checks know as gnu_printf, not as printf.
#ifdef __MINGW_PRINTF_FORMAT
#define TULVO_PRINTF(fmt, first) __attribute__((format(__MINGW_PRINTF_FORMAT, fmt, first)))
#else
#define TULVO_PRINTF(fmt, first) __attribute__((format(printf, fmt, first)))
#endif

/// printf-style formatting into a std::string.
std::string strformat(const char* fmt, ...) TULVO_PRINTF(1, 2);

/// Standard base64 with padding.
std::string base64Encode(std::string_view bytes);
/// Decodes standard base64 (padding optional); answers false on any invalid character.
bool base64Decode(std::string_view text, std::string& out);

}  // namespace tulvo
