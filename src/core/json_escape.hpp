#pragma once
// The JSON string writer for files written by hand rather than through `json::dump` (the file
// index, for speed; the vault, so secrets never sit in a heap string that is not wiped).
#include <string_view>

#include "core/utf8.hpp"

namespace tulvo {

/// Appends `s` to `out` as a quoted JSON string. Control characters are escaped and invalid
/// UTF-8 bytes become U+FFFD, so the output is always valid JSON. `Out` is any std::basic_string
/// of char (a wiping allocator included).
template <class Out>
void appendJsonString(Out& out, std::string_view s) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  size_t i = 0;
  while (i < s.size()) {
    // Runs of plain printable ASCII go in one append.
    size_t j = i;
    while (j < s.size()) {
      unsigned char b = static_cast<unsigned char>(s[j]);
      if (b < 0x20 || b >= 0x80 || b == '"' || b == '\\') break;
      ++j;
    }
    if (j > i) {
      out.append(s.data() + i, j - i);
      i = j;
      if (i == s.size()) break;
    }
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      j = i;
      char32_t cp = utf8::decode(s, j);
      if (cp == 0xFFFD && j == i + 1) out.append("\xEF\xBF\xBD", 3);
      else out.append(s.data() + i, j - i);
      i = j;
      continue;
    }
    switch (c) {
      case '"': out.append("\\\"", 2); break;
      case '\\': out.append("\\\\", 2); break;
      case '\n': out.append("\\n", 2); break;
      case '\r': out.append("\\r", 2); break;
      case '\t': out.append("\\t", 2); break;
      default: {
        const char esc[6] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
        out.append(esc, 6);
      }
    }
    ++i;
  }
  out += '"';
}

}  // namespace tulvo
