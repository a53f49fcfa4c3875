#pragma once
// Byte-string helpers shared by every module. ASCII-only case rules unless noted.
#include <cstdint>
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

/// printf-style formatting into a std::string.
std::string strformat(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

/// Standard base64 with padding.
std::string base64Encode(std::string_view bytes);
/// Decodes standard base64 (padding optional); answers false on any invalid character.
bool base64Decode(std::string_view text, std::string& out);

}  // namespace tulvo
