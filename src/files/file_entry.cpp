/*
 * Lower-cases file text by code point, independent of locale, and appends the result to the
 * caller's string. Invalid bytes come out as U+FFFD, so the output can be longer than the input.
 */
#include "files/file_entry.hpp"

#include <unicode/uchar.h>

#include "core/utf8.hpp"

namespace tulvo {

void appendLowerFileText(std::string& out, std::string_view s) {
  size_t i = 0, start = out.size();
  // ASCII prefix in one go.
  while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
  out.resize(start + i);
  char* d = out.data() + start;
  for (size_t k = 0; k < i; ++k) {
    char c = s[k];
    d[k] = (c >= 'A' && c <= 'Z') ? char(c + 32) : c;
  }
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      out += (c >= 'A' && c <= 'Z') ? char(c + 32) : char(c);
      ++i;
      continue;
    }
    // decode() advances i even on a broken byte, which guarantees that the loop ends.
    char32_t cp = utf8::decode(s, i);
    utf8::append(out, static_cast<char32_t>(u_tolower(static_cast<UChar32>(cp))));
  }
}

std::string lowerFileText(std::string_view s) {
  std::string out;
  appendLowerFileText(out, s);
  return out;
}

}  // namespace tulvo
