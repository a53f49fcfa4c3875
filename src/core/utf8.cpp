/*
 * Decodes and encodes UTF-8, with decode and append as the base of the conversions, counts and
 * checks. decode answers U+FFFD for an unreadable byte and moves on by one, so loops over it keep
 * advancing and pick up again at the next valid sequence. Its index must be below the text's size
 * on entry.
 */
#include "core/utf8.hpp"

namespace tulvo::utf8 {

char32_t decode(std::string_view s, size_t& i) {
  auto b = [&](size_t k) { return uint8_t(s[k]); };
  uint8_t c = b(i);
  if (c < 0x80) {
    ++i;
    return c;
  }
  size_t need;
  char32_t cp;
  char32_t min;
  if ((c & 0xE0) == 0xC0) {
    need = 1;
    cp = c & 0x1F;
    min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    need = 2;
    cp = c & 0x0F;
    min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    need = 3;
    cp = c & 0x07;
    min = 0x10000;
  } else {
    ++i;
    return 0xFFFD;
  }
  if (i + need >= s.size()) {
    ++i;
    return 0xFFFD;
  }
  for (size_t k = 1; k <= need; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  // Rejects overlong forms, surrogates and values past U+10FFFF: C0 80 decodes to 0, which is
  // below the two-byte minimum of 0x80.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return 0xFFFD;
  }
  i += need + 1;
  return cp;
}

void append(std::string& out, char32_t cp) {
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  if (cp < 0x80) {
    out += char(cp);
  } else if (cp < 0x800) {
    out += char(0xC0 | (cp >> 6));
    out += char(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += char(0xE0 | (cp >> 12));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  } else {
    out += char(0xF0 | (cp >> 18));
    out += char(0x80 | ((cp >> 12) & 0x3F));
    out += char(0x80 | ((cp >> 6) & 0x3F));
    out += char(0x80 | (cp & 0x3F));
  }
}

std::vector<char32_t> toCodePoints(std::string_view s) {
  std::vector<char32_t> out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) out.push_back(decode(s, i));
  return out;
}

std::string fromCodePoints(const std::vector<char32_t>& cps) {
  std::string out;
  out.reserve(cps.size());
  for (char32_t c : cps) append(out, c);
  return out;
}

size_t length(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++n) decode(s, i);
  return n;
}

bool isValid(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    size_t before = i;
    char32_t cp = decode(s, i);
    // A real U+FFFD is the three bytes EF BF BD, so a 0xFFFD of any other width marks an error.
    if (cp == 0xFFFD && !(i - before == 3 && uint8_t(s[before]) == 0xEF)) return false;
  }
  return true;
}

std::string sanitize(std::string_view s) {
  if (isValid(s)) return std::string(s);
  std::string out;
  out.reserve(s.size());
  // Each bad byte becomes a three-byte U+FFFD, so the result can be longer than s.
  for (size_t i = 0; i < s.size();) append(out, decode(s, i));
  return out;
}

std::string_view truncateBytes(std::string_view s, size_t maxBytes) {
  if (s.size() <= maxBytes) return s;
  // s[cut] is the first byte dropped. For "aé" and a limit of 2 it is a continuation byte, so cut
  // falls to 1 and "a" remains.
  size_t cut = maxBytes;
  // Step back over continuation bytes so the cut lands on a sequence start.
  while (cut > 0 && (uint8_t(s[cut]) & 0xC0) == 0x80) --cut;
  return s.substr(0, cut);
}

std::string truncateChars(std::string_view s, size_t maxChars) {
  size_t i = 0, n = 0;
  // An invalid byte counts as one character and is copied unchanged.
  while (i < s.size() && n < maxChars) {
    decode(s, i);
    ++n;
  }
  return std::string(s.substr(0, i));
}

}  // namespace tulvo::utf8
