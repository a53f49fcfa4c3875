#include "core/strutil.hpp"

#include <cstdarg>
#include <cstdio>

namespace tulvo {

namespace {
bool isSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}
char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c + 32) : c; }
char upperAscii(char c) { return (c >= 'a' && c <= 'z') ? char(c - 32) : c; }
}  // namespace

std::string_view trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && isSpace(s[b])) ++b;
  while (e > b && isSpace(s[e - 1])) --e;
  return s.substr(b, e - b);
}

std::string toLowerAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = lowerAscii(c);
  return r;
}

std::string toUpperAscii(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = upperAscii(c);
  return r;
}

bool iequals(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
  return true;
}

bool startsWith(std::string_view s, std::string_view p) { return s.substr(0, p.size()) == p; }
bool endsWith(std::string_view s, std::string_view x) {
  return s.size() >= x.size() && s.substr(s.size() - x.size()) == x;
}
bool istartsWith(std::string_view s, std::string_view p) {
  return s.size() >= p.size() && iequals(s.substr(0, p.size()), p);
}
bool contains(std::string_view s, std::string_view n) {
  return s.find(n) != std::string_view::npos;
}

std::vector<std::string> split(std::string_view s, char sep) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t i = 0; i <= s.size(); ++i) {
    if (i == s.size() || s[i] == sep) {
      out.emplace_back(s.substr(start, i - start));
      start = i + 1;
    }
  }
  return out;
}

std::vector<std::string> splitFields(std::string_view s) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && isSpace(s[i])) ++i;
    size_t b = i;
    while (i < s.size() && !isSpace(s[i])) ++i;
    if (i > b) out.emplace_back(s.substr(b, i - b));
  }
  return out;
}

std::string join(const std::vector<std::string>& parts, std::string_view sep) {
  std::string r;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i) r += sep;
    r += parts[i];
  }
  return r;
}

std::string replaceAll(std::string s, std::string_view from, std::string_view to) {
  if (from.empty()) return s;
  size_t pos = 0;
  while ((pos = s.find(from, pos)) != std::string::npos) {
    s.replace(pos, from.size(), to);
    pos += to.size();
  }
  return s;
}

std::string strformat(const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  va_list ap2;
  va_copy(ap2, ap);
  int n = std::vsnprintf(nullptr, 0, fmt, ap);
  va_end(ap);
  std::string out;
  if (n > 0) {
    out.resize(size_t(n));
    std::vsnprintf(out.data(), size_t(n) + 1, fmt, ap2);
  }
  va_end(ap2);
  return out;
}

static const char kB64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

std::string base64Encode(std::string_view in) {
  std::string out;
  out.reserve((in.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 2 < in.size(); i += 3) {
    uint32_t v = (uint8_t(in[i]) << 16) | (uint8_t(in[i + 1]) << 8) | uint8_t(in[i + 2]);
    out += kB64[(v >> 18) & 63];
    out += kB64[(v >> 12) & 63];
    out += kB64[(v >> 6) & 63];
    out += kB64[v & 63];
  }
  if (i < in.size()) {
    uint32_t v = uint8_t(in[i]) << 16;
    if (i + 1 < in.size()) v |= uint8_t(in[i + 1]) << 8;
    out += kB64[(v >> 18) & 63];
    out += kB64[(v >> 12) & 63];
    out += (i + 1 < in.size()) ? kB64[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

bool base64Decode(std::string_view text, std::string& out) {
  out.clear();
  uint32_t acc = 0;
  int bits = 0;
  size_t pad = 0;
  for (char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '+') v = 62;
    else if (c == '/') v = 63;
    else if (c == '=') {
      ++pad;
      continue;
    } else return false;
    if (pad) return false;  // data after padding
    acc = (acc << 6) | uint32_t(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += char((acc >> bits) & 0xFF);
    }
  }
  if (pad > 2) return false;
  return true;
}

namespace {

constexpr int64_t kMaxMagnitude = INT64_MAX;

// The digits from s[i] on, leaving i after them. False when there is none, or when the value
// leaves the range and `clamp` is off.
bool readDigits(std::string_view s, size_t& i, bool clamp, int64_t& out) {
  size_t start = i;
  int64_t v = 0;
  bool over = false;
  for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
    int d = s[i] - '0';
    if (over || v > (kMaxMagnitude - d) / 10) {
      over = true;
      continue;
    }
    v = v * 10 + d;
  }
  if (i == start || (over && !clamp)) return false;
  out = over ? kMaxMagnitude : v;
  return true;
}

std::optional<int64_t> signedPrefix(std::string_view s, bool clamp, bool allowSign, size_t& i) {
  i = 0;
  bool neg = false;
  if (allowSign && i < s.size() && (s[i] == '+' || s[i] == '-')) neg = s[i++] == '-';
  int64_t v = 0;
  if (!readDigits(s, i, clamp, v)) return std::nullopt;
  return neg ? -v : v;
}

}  // namespace

std::optional<int64_t> parseIntegerStrict(std::string_view s, bool allowSign) {
  size_t end = 0;
  auto v = signedPrefix(s, false, allowSign, end);
  if (!v || end != s.size()) return std::nullopt;
  return v;
}

std::optional<int64_t> parseIntegerPrefix(std::string_view s) {
  size_t end = 0;
  return signedPrefix(s, false, true, end);
}

std::optional<int64_t> parseIntegerPrefixClamped(std::string_view s) {
  size_t end = 0;
  return signedPrefix(s, true, true, end);
}

std::optional<int64_t> findIntegerClamped(std::string_view s, bool allowSign) {
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') continue;
    bool neg = allowSign && i > 0 && s[i - 1] == '-';
    int64_t v = 0;
    readDigits(s, i, true, v);
    return neg ? -v : v;
  }
  return std::nullopt;
}

std::optional<uint64_t> parseHex(std::string_view s) {
  if (s.empty() || s.size() > 16) return std::nullopt;
  uint64_t v = 0;
  for (char c : s) {
    int d = hexDigitValue(c);
    if (d < 0) return std::nullopt;
    v = v << 4 | uint64_t(d);
  }
  return v;
}

namespace {
// The decoded text; on a malformed escape, `strict` stops with its offset in `badAt`.
std::string percentDecodeImpl(std::string_view s, bool plusIsSpace, bool strict, size_t& badAt) {
  std::string out;
  out.reserve(s.size());
  badAt = std::string_view::npos;
  for (size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    if (c == '%') {
      int h = i + 2 < s.size() ? hexDigitValue(s[i + 1]) : -1;
      int l = i + 2 < s.size() ? hexDigitValue(s[i + 2]) : -1;
      if (h >= 0 && l >= 0) {
        out += char(h * 16 + l);
        i += 2;
        continue;
      }
      if (strict) {
        badAt = i;
        return out;
      }
    }
    out += plusIsSpace && c == '+' ? ' ' : c;
  }
  return out;
}
}  // namespace

std::string percentDecode(std::string_view s, bool plusIsSpace) {
  size_t badAt = 0;
  return percentDecodeImpl(s, plusIsSpace, false, badAt);
}

std::optional<std::string> percentDecodeStrict(std::string_view s, bool plusIsSpace,
                                               std::string* bad) {
  size_t badAt = 0;
  std::string out = percentDecodeImpl(s, plusIsSpace, true, badAt);
  if (badAt == std::string_view::npos) return out;
  if (bad) *bad = std::string(s.substr(badAt, 3));
  return std::nullopt;
}

}  // namespace tulvo
