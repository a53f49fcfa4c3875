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

/// printf-style formatting into a std::string.
std::string strformat(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

/// Standard base64 with padding.
std::string base64Encode(std::string_view bytes);
/// Decodes standard base64 (padding optional); answers false on any invalid character.
bool base64Decode(std::string_view text, std::string& out);

}  // namespace tulvo
