/*
 * Lowers UTF-8 text in two ways: ICU's full mapping over whole runs, and a simple mapping per code
 * point. The full path decodes the text to find invalid bytes, hands the valid runs between them
 * to lowerValidRun and copies the bad bytes through. The replacing variant sanitizes the text
 * first and then reuses that path.
 */
#include "core/textcase.hpp"

#include <unicode/ucasemap.h>
#include <unicode/uchar.h>

#include <cstdint>
#include <memory>

#include "core/utf8.hpp"

namespace tulvo {

namespace {

bool isAscii(std::string_view s) {
  for (char c : s)
    if (uint8_t(c) >= 0x80) return false;
  return true;
}

std::string lowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
  return out;
}

struct CaseMapCloser {
  void operator()(UCaseMap* m) const { ucasemap_close(m); }
};

// Each thread opens its own map on first use and keeps it until the thread ends, so callers must
// not close it. Null when ICU could not open one.
UCaseMap* rootCaseMap() {
  thread_local std::unique_ptr<UCaseMap, CaseMapCloser> map = [] {
    UErrorCode ec = U_ZERO_ERROR;
    return std::unique_ptr<UCaseMap, CaseMapCloser>(ucasemap_open("", 0, &ec));
  }();
  return map.get();
}

// Lowers a run of valid UTF-8; the run is copied unchanged when ICU cannot map it.
void lowerValidRun(std::string_view run, std::string& out) {
  UCaseMap* map = rootCaseMap();
  if (!map || run.empty()) {
    out.append(run);
    return;
  }
  size_t base = out.size();
  // Leaves room for lowercase text longer than its source, such as "İ" growing from 2 bytes to 3.
  // If this still falls short, ICU reports the needed length in n and the call is repeated.
  out.resize(base + run.size() * 3 + 8);
  UErrorCode ec = U_ZERO_ERROR;
  int32_t n = ucasemap_utf8ToLower(map, out.data() + base, int32_t(out.size() - base), run.data(),
                                   int32_t(run.size()), &ec);
  if (ec == U_BUFFER_OVERFLOW_ERROR) {
    out.resize(base + size_t(n));
    ec = U_ZERO_ERROR;
    n = ucasemap_utf8ToLower(map, out.data() + base, n, run.data(), int32_t(run.size()), &ec);
  }
  if (U_FAILURE(ec)) {
    out.resize(base);
    out.append(run);
    return;
  }
  out.resize(base + size_t(n));
}

}  // namespace

std::string lowerKeepingInvalid(std::string_view s) {
  if (isAscii(s)) return lowerAscii(s);
  std::string out;
  out.reserve(s.size() + 8);
  // Lower each well-formed run; stray bytes are copied as they are.
  size_t runStart = 0, i = 0;
  while (i < s.size()) {
    size_t j = i;
    char32_t cp = utf8::decode(s, j);
    // decode also answers 0xFFFD for a real U+FFFD, but that one takes 3 bytes, while an invalid
    // byte moves j by one.
    bool bad = cp == 0xFFFD && j == i + 1 && uint8_t(s[i]) >= 0x80;
    if (bad) {
      lowerValidRun(s.substr(runStart, i - runStart), out);
      out += s[i];
      runStart = j;
    }
    i = j;
  }
  lowerValidRun(s.substr(runStart), out);
  return out;
}

std::string lowerReplacingInvalid(std::string_view s) {
  if (isAscii(s)) return lowerAscii(s);
  return lowerKeepingInvalid(utf8::sanitize(s));
}

void appendLowerEachReplacingInvalid(std::string& out, std::string_view s) {
  size_t i = 0, start = out.size();
  // ASCII prefix in one go.
  while (i < s.size() && static_cast<unsigned char>(s[i]) < 0x80) ++i;
  // s must not be a view of out, since this resize can move the bytes it points to.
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
    char32_t cp = utf8::decode(s, i);
    utf8::append(out, static_cast<char32_t>(u_tolower(static_cast<UChar32>(cp))));
  }
}

std::string lowerEachReplacingInvalid(std::string_view s) {
  std::string out;
  appendLowerEachReplacingInvalid(out, s);
  return out;
}

}  // namespace tulvo
