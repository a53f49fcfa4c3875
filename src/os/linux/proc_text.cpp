#include "os/linux/proc_text.hpp"

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "core/strutil.hpp"

namespace tulvo::os::linuxtext {

namespace {

std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out;
  size_t at = 0;
  while (at <= text.size()) {
    size_t nl = text.find('\n', at);
    if (nl == std::string_view::npos) nl = text.size();
    out.push_back(text.substr(at, nl - at));
    at = nl + 1;
  }
  return out;
}

bool hexValue(std::string_view s, uint64_t& v) {
  auto parsed = parseHex(s);
  if (parsed) v = *parsed;
  return parsed.has_value();
}

// The kernel prints each 32-bit word of the address in host order (little-endian here).
bool hexAddress(std::string_view s, bool ipv6, std::string& out) {
  size_t words = ipv6 ? 4 : 1;
  if (s.size() != words * 8) return false;
  uint8_t b[16];
  for (size_t w = 0; w < words; ++w) {
    uint64_t v = 0;
    if (!hexValue(s.substr(w * 8, 8), v)) return false;
    for (int k = 0; k < 4; ++k) b[w * 4 + k] = uint8_t(v >> (8 * k));
  }
  char buf[64];
  if (!ipv6) {
    std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    out = buf;
    return true;
  }
  bool mapped = true;
  for (int k = 0; k < 10; ++k) mapped = mapped && b[k] == 0;
  if (mapped && b[10] == 0xff && b[11] == 0xff) {
    std::snprintf(buf, sizeof buf, "::ffff:%u.%u.%u.%u", b[12], b[13], b[14], b[15]);
    out = buf;
    return true;
  }
  // Longest run of zero groups becomes "::", as inet_ntop writes it.
  uint16_t g[8];
  for (int k = 0; k < 8; ++k) g[k] = uint16_t((b[2 * k] << 8) | b[2 * k + 1]);
  int bestAt = -1, bestLen = 0;
  for (int k = 0; k < 8;) {
    if (g[k] != 0) {
      ++k;
      continue;
    }
    int e = k;
    while (e < 8 && g[e] == 0) ++e;
    if (e - k > bestLen && e - k > 1) {
      bestAt = k;
      bestLen = e - k;
    }
    k = e;
  }
  out.clear();
  for (int k = 0; k < 8; ++k) {
    if (k == bestAt) {
      out += "::";
      k += bestLen - 1;
      continue;
    }
    if (!out.empty() && out.back() != ':') out += ':';
    std::snprintf(buf, sizeof buf, "%x", g[k]);
    out += buf;
  }
  return true;
}

bool endpoint(std::string_view s, bool ipv6, std::string& addr, uint16_t& port) {
  size_t colon = s.find(':');
  if (colon == std::string_view::npos) return false;
  uint64_t p = 0;
  if (!hexValue(s.substr(colon + 1), p) || p > 0xFFFF) return false;
  port = uint16_t(p);
  return hexAddress(s.substr(0, colon), ipv6, addr);
}

}  // namespace

std::vector<ProcTcpRow> parseProcNetTcp(std::string_view text, bool ipv6) {
  std::vector<ProcTcpRow> out;
  for (auto line : lines(text)) {
    auto f = splitFields(line);
    // sl local rem st tx:rx tr:when retrnsmt uid timeout inode ...
    if (f.size() < 10 || f[0].empty() || f[0].back() != ':') continue;
    ProcTcpRow r;
    uint64_t st = 0;
    if (!endpoint(f[1], ipv6, r.entry.localAddress, r.entry.localPort) ||
        !endpoint(f[2], ipv6, r.entry.remoteAddress, r.entry.remotePort) || !hexValue(f[3], st))
      continue;
    r.entry.state = st == 0x01   ? TcpState::kEstablished
                    : st == 0x0A ? TcpState::kListen
                                 : TcpState::kOther;
    char* end = nullptr;
    r.inode = std::strtoull(f[9].c_str(), &end, 10);
    out.push_back(std::move(r));
  }
  return out;
}

std::optional<MemoryStatus> parseMeminfo(std::string_view text) {
  uint64_t total = 0, avail = 0;
  bool haveTotal = false, haveAvail = false;
  for (auto line : lines(text)) {
    auto f = splitFields(line);
    if (f.size() < 2) continue;
    uint64_t kb = std::strtoull(f[1].c_str(), nullptr, 10);
    if (f[0] == "MemTotal:") total = kb * 1024, haveTotal = true;
    if (f[0] == "MemAvailable:") avail = kb * 1024, haveAvail = true;
  }
  if (!haveTotal || !haveAvail || total == 0) return std::nullopt;
  if (avail > total) avail = total;
  return MemoryStatus{total, avail, int((total - avail) * 100 / total)};
}

std::string linkSpeedText(std::string_view speedFile) {
  std::string s(trim(speedFile));
  char* end = nullptr;
  long mbps = std::strtol(s.c_str(), &end, 10);
  if (s.empty() || *end != '\0' || mbps <= 0) return "Unknown";
  if (mbps >= 1000) {
    std::string g = strformat("%.1f", double(mbps) / 1000.0);
    if (g.ends_with(".0")) g.resize(g.size() - 2);
    return g + " Gbps";
  }
  return std::to_string(mbps) + " Mbps";
}

std::vector<ServiceEntry> parseSystemctlUnits(std::string_view text) {
  std::vector<ServiceEntry> out;
  for (auto line : lines(text)) {
    auto f = splitFields(line);
    // UNIT LOAD ACTIVE SUB DESCRIPTION...; a failed unit may carry a leading "●".
    if (!f.empty() && (f[0] == "●" || f[0] == "*")) f.erase(f.begin());
    if (f.size() < 4 || !f[0].ends_with(".service")) continue;
    ServiceEntry e;
    e.name = f[0];
    std::vector<std::string> desc(f.begin() + 4, f.end());
    e.displayName = desc.empty() ? e.name : join(desc, " ");
    std::string sub = f[3];
    if (!sub.empty()) sub[0] = char(std::toupper(static_cast<unsigned char>(sub[0])));
    e.status = sub;
    out.push_back(std::move(e));
  }
  return out;
}

std::vector<DdcDisplay> parseDdcutilDetect(std::string_view text) {
  std::vector<DdcDisplay> out;
  for (auto raw : lines(text)) {
    std::string_view line = trim(raw);
    if (line.starts_with("Display ")) {
      DdcDisplay d;
      d.number = std::atoi(std::string(line.substr(8)).c_str());
      if (d.number > 0) out.push_back(d);
    } else if (line.starts_with("Monitor:") && !out.empty()) {
      // "Monitor: DEL:DELL U2415:ABC123" — maker, model, serial.
      auto parts = split(trim(line.substr(8)), ':');
      out.back().model =
          parts.size() >= 2 ? std::string(trim(parts[1])) : std::string(trim(line.substr(8)));
    }
  }
  return out;
}

std::optional<DdcValue> parseDdcutilVcp(std::string_view text) {
  for (auto line : lines(text)) {
    auto f = splitFields(line);
    if (f.size() == 5 && f[0] == "VCP" && iequals(f[1], "10") && f[2] == "C") {
      char *e1 = nullptr, *e2 = nullptr;
      long cur = std::strtol(f[3].c_str(), &e1, 10), max = std::strtol(f[4].c_str(), &e2, 10);
      if (*e1 || *e2 || max <= 0 || cur < 0) return std::nullopt;
      return DdcValue{int(cur), int(max)};
    }
  }
  return std::nullopt;
}

std::optional<int> parsePactlVolume(std::string_view text) {
  for (size_t pct = text.find('%'); pct != std::string_view::npos; pct = text.find('%', pct + 1)) {
    size_t start = pct;
    while (start > 0 && std::isdigit(static_cast<unsigned char>(text[start - 1]))) --start;
    if (start == pct || pct - start > 4) continue;
    return std::atoi(std::string(text.substr(start, pct - start)).c_str());
  }
  return std::nullopt;
}

std::optional<bool> parsePactlMute(std::string_view text) {
  for (auto line : lines(text)) {
    auto f = splitFields(line);
    if (f.size() == 2 && f[0] == "Mute:") {
      if (f[1] == "yes") return true;
      if (f[1] == "no") return false;
    }
  }
  return std::nullopt;
}

std::optional<WpctlVolume> parseWpctlVolume(std::string_view text) {
  for (auto line : lines(text)) {
    auto f = splitFields(line);
    if (f.size() < 2 || f[0] != "Volume:") continue;
    char* end = nullptr;
    double v = std::strtod(f[1].c_str(), &end);
    if (*end || !(v >= 0) || v > 10) return std::nullopt;
    return WpctlVolume{int(std::lround(v * 100)), f.size() > 2 && f[2] == "[MUTED]"};
  }
  return std::nullopt;
}

std::string osReleasePrettyName(std::string_view text) {
  for (auto line : lines(text)) {
    if (!line.starts_with("PRETTY_NAME=")) continue;
    std::string v(trim(line.substr(12)));
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
      v = v.substr(1, v.size() - 2);
    return v;
  }
  return "";
}

}  // namespace tulvo::os::linuxtext
