/*
 * Cuts white space from the ends of a string by walking code points forward from the front and
 * backward from the back. trimUnicode returns a view into the caller's buffer, so that buffer must
 * outlive the result; restAfter returns a copy instead. A byte that does not decode stops the
 * trimming at its end.
 */
#include "search/text.hpp"

#include <unicode/uchar.h>

#include "core/textcase.hpp"
#include "core/utf8.hpp"

namespace tulvo::search {

bool isUnicodeSpace(char32_t cp) {
  if (cp < 0x80) return cp == ' ' || (cp >= 0x09 && cp <= 0x0D);
  return u_isUWhiteSpace(UChar32(cp));
}

namespace {

// Length of the valid sequence ending at s[end-1], or 0 when the bytes there are not one.
size_t lastSequence(std::string_view s, size_t end, char32_t& cp) {
  for (size_t len = 1; len <= 4 && len <= end; ++len) {
    size_t start = end - len;
    if ((uint8_t(s[start]) & 0xC0) == 0x80) continue;
    size_t i = start;
    char32_t c = utf8::decode(s, i);
    // An encoded U+FFFD takes three bytes, so U+FFFD after a single byte of 0x80 or above means
    // decoding failed.
    if (i != end || (c == 0xFFFD && i == start + 1 && uint8_t(s[start]) >= 0x80)) return 0;
    cp = c;
    return len;
  }
  return 0;
}

}  // namespace

std::string_view trimUnicode(std::string_view s) {
  size_t b = 0;
  while (b < s.size()) {
    size_t i = b;
    char32_t cp = utf8::decode(s, i);
    bool valid = !(cp == 0xFFFD && i == b + 1 && uint8_t(s[b]) >= 0x80);
    if (!valid || !isUnicodeSpace(cp)) break;
    b = i;
  }
  size_t e = s.size();
  while (e > b) {
    char32_t cp = 0;
    size_t len = lastSequence(s, e, cp);
    if (len == 0 || !isUnicodeSpace(cp)) break;
    e -= len;
  }
  return s.substr(b, e - b);
}

std::string restAfter(std::string_view t, size_t n) {
  if (n >= t.size()) return {};
  return std::string(trimUnicode(t.substr(n)));
}

bool hasAsciiDigit(std::string_view s) {
  for (char c : s)
    if (c >= '0' && c <= '9') return true;
  return false;
}

}  // namespace tulvo::search
