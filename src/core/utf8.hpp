#pragma once
// UTF-8 helpers that never fail on invalid input: broken sequences count as one byte each.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tulvo::utf8 {

/// Decodes the code point at s[i], advancing i. Invalid bytes decode as U+FFFD and advance 1.
char32_t decode(std::string_view s, size_t& i);
/// Appends the UTF-8 encoding of cp (invalid code points become U+FFFD).
void append(std::string& out, char32_t cp);
std::vector<char32_t> toCodePoints(std::string_view s);
std::string fromCodePoints(const std::vector<char32_t>& cps);
/// Number of code points (invalid bytes count one each).
size_t length(std::string_view s);
bool isValid(std::string_view s);
/// Replaces every invalid sequence by U+FFFD so the text can go into JSON.
std::string sanitize(std::string_view s);
/// The longest prefix of at most maxBytes bytes that does not split a sequence.
std::string_view truncateBytes(std::string_view s, size_t maxBytes);
/// The first maxChars code points.
std::string truncateChars(std::string_view s, size_t maxChars);

}  // namespace tulvo::utf8
