#include "core/duration.hpp"

#include <cstdio>

namespace tulvo {

namespace {
// Seconds with up to three decimals, trailing zeros dropped ("3.5", "0.042", "7").
std::string secondsText(int64_t ms) {
  int64_t whole = ms / 1000, frac = ms % 1000;
  std::string s = std::to_string(whole);
  if (frac) {
    char buf[8];
    std::snprintf(buf, sizeof buf, ".%03lld", static_cast<long long>(frac));
    std::string f = buf;
    while (f.back() == '0') f.pop_back();
    s += f;
  }
  return s;
}
}  // namespace

std::string formatDurationCompact(std::chrono::nanoseconds d) {
  int64_t ns = d.count();
  bool neg = ns < 0;
  if (neg) ns = -ns;
  int64_t ms = (ns + 500'000) / 1'000'000;
  std::string out = neg && ms ? "-" : "";
  if (ms == 0) return "0s";
  if (ms < 1000) return out + std::to_string(ms) + "ms";
  int64_t h = ms / 3'600'000;
  int64_t m = (ms / 60'000) % 60;
  int64_t rest = ms % 60'000;
  if (h) out += std::to_string(h) + "h" + std::to_string(m) + "m";
  else if (m) out += std::to_string(m) + "m";
  return out + secondsText(rest) + "s";
}

std::string formatDuration(int64_t s) {
  if (s < 60) return std::to_string(s) + "s";
  if (s < 3600) {
    int64_t m = s / 60, r = s % 60;
    return r == 0 ? std::to_string(m) + "m" : std::to_string(m) + "m " + std::to_string(r) + "s";
  }
  int64_t h = s / 3600, m = (s % 3600) / 60;
  return m == 0 ? std::to_string(h) + "h" : std::to_string(h) + "h " + std::to_string(m) + "m";
}

}  // namespace tulvo
