#pragma once
// Text forms the dispatcher and the rankers compare: Unicode trimming, the words after a keyword.
// Every function accepts any bytes; invalid UTF-8 passes through unchanged.
#include <string>
#include <string_view>

namespace tulvo::search {

/// True for a code point with the Unicode White_Space property.
bool isUnicodeSpace(char32_t cp);
/// `s` without Unicode white space at both ends.
std::string_view trimUnicode(std::string_view s);
/// `t` without its first n bytes, then trimmed (Unicode white space); empty when n >= size.
std::string restAfter(std::string_view t, size_t n);
/// True when `s` contains an ASCII digit.
bool hasAsciiDigit(std::string_view s);

}  // namespace tulvo::search
