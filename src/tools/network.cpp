#include "tools/network.hpp"

#include <algorithm>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include <unicode/uloc.h>
#include <unicode/unistr.h>

#include "core/i18n.hpp"
#include "core/strutil.hpp"
#include "core/utf8.hpp"

namespace tulvo {

using i18n::Text;
using i18n::tx;

namespace {

bool isLoopbackV4(const std::string& a) { return a.starts_with("127."); }

// A text cut to at most `max` bytes on a character boundary, with "…" when something was cut.
std::string cutWithEllipsis(const std::string& s, size_t max) {
  if (s.size() <= max) return s;
  return std::string(utf8::truncateBytes(s, max)) + "…";
}

}  // namespace

std::vector<std::string> localIPv4Addresses(const std::vector<os::NetInterface>& ifaces) {
  std::vector<std::string> out;
  for (const auto& i : ifaces)
    for (const auto& a : i.addresses) {
      std::string v4;
      if (!a.ipv6) v4 = a.text;
      else if (istartsWith(a.text, "::ffff:") && a.text.find('.') != std::string::npos)
        v4 = a.text.substr(7);
      if (v4.empty() || isLoopbackV4(v4)) continue;
      out.push_back(v4);
    }
  return out;
}

std::string formatHardwareAddress(const std::vector<uint8_t>& mac) {
  std::string out;
  for (uint8_t b : mac) {
    if (!out.empty()) out += ':';
    out += strformat("%02x", b);
  }
  return out;
}

std::string countryName(const std::string& code) {
  if (code.size() != 2 || !std::isalpha(uint8_t(code[0])) || !std::isalpha(uint8_t(code[1])))
    return code;
  UChar buf[128];
  UErrorCode err = U_ZERO_ERROR;
  int32_t n = uloc_getDisplayCountry(("und_" + code).c_str(), "en", buf, 128, &err);
  if (U_FAILURE(err) || n <= 0) return code;
  std::string out;
  icu::UnicodeString(buf, n).toUTF8String(out);
  // ICU answers the code itself for one it does not know.
  return out;
}

void applyGeoAnswer(NetworkInfo& info, const std::string& body) {
  json j = json::parse(body, nullptr, false);
  if (!j.is_object()) return;
  auto text = [&](const char* k) {
    auto it = j.find(k);
    return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
  };
  info.publicIP = text("ip");
  std::string city = text("city"), country = text("country_name");
  // The default service names the country only by its ISO code ("country": "NO").
  if (country.empty()) country = countryName(text("country"));
  if (!city.empty() && !country.empty()) info.location = city + ", " + country;
  info.isp = text("org");
}

NetworkInfo getNetworkInfo(os::Network& net, const std::string& hostname,
                           std::shared_ptr<os::HttpClient> http, const std::string& ipGeoBase,
                           std::chrono::milliseconds geoLimit) {
  NetworkInfo info;
  info.hostname = hostname;
  struct Shared {
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
    NetworkInfo geo;
  };
  auto shared = std::make_shared<Shared>();
  if (http) {
    std::string url = ipGeoBase;
    while (url.ends_with("/")) url.pop_back();
    url += "/json/";
    // Detached on purpose: a request still running after the wait owns only `shared` and `http`.
    std::thread([shared, http, url, geoLimit] {
      NetworkInfo geo;
      auto r = http->get(url, geoLimit);
      if (r && r->status >= 200 && r->status < 300) applyGeoAnswer(geo, r->body);
      std::lock_guard lk(shared->mu);
      shared->geo = std::move(geo);
      shared->done = true;
      shared->cv.notify_all();
    }).detach();
  }
  info.localIPs = localIPv4Addresses(net.interfaces());
  if (http) {
    std::unique_lock lk(shared->mu);
    if (shared->cv.wait_for(lk, geoLimit + std::chrono::seconds(1), [&] { return shared->done; })) {
      info.publicIP = shared->geo.publicIP;
      info.location = shared->geo.location;
      info.isp = shared->geo.isp;
    }
  }
  return info;
}

std::vector<Item> networkItems(const NetworkInfo& info,
                               const std::vector<os::NetInterface>& ifaces) {
  std::vector<Item> out;
  for (const auto& ip : info.localIPs)
    out.push_back(makeItem(ip, tx(Text::localIp), "network", "network", ip));
  if (!info.publicIP.empty())
    out.push_back(makeItem(info.publicIP,
                           info.location.empty()
                               ? tx(Text::publicIp)
                               : tx(Text::publicIpAt, {{"location", info.location}}),
                           "network", "network", info.publicIP));
  if (!info.isp.empty())
    out.push_back(makeItem(info.isp, tx(Text::isp), "network", "network", info.isp));
  if (!info.hostname.empty())
    out.push_back(
        makeItem(info.hostname, tx(Text::computerName), "network", "network", info.hostname));
  for (const auto& i : ifaces) {
    if (!i.up || i.loopback) continue;
    std::string lower = toLowerAscii(i.name);
    bool wifi = i.wireless || contains(lower, "wi-fi") || contains(lower, "wlan") ||
                contains(lower, "wireless");
    std::string mac = formatHardwareAddress(i.hardwareAddress);
    out.push_back(makeItem(i.name + " (" + (wifi ? "Wi-Fi" : "Ethernet") + ")", "MAC: " + mac,
                           "network", "network", mac));
  }
  return out;
}

std::vector<Item> getNetworkStats(os::Network& net) {
  std::vector<Item> out;
  auto links = net.links();
  if (!links) {
    out.push_back(makeItem(tx(Text::networkUnavailable), links.error(), "🌐", "notice"));
  } else {
    for (const auto& l : *links)
      out.push_back(makeItem(l.name + " — " + l.speed, l.status, "🌐", "sysinfo"));
  }
  if (auto tcp = net.tcpTable(false)) {
    // Remote addresses by number of established connections, most first; ties by first seen.
    std::vector<std::pair<std::string, int>> counts;
    for (const auto& e : *tcp) {
      if (e.state != os::TcpState::kEstablished) continue;
      auto it = std::find_if(counts.begin(), counts.end(),
                             [&](auto& c) { return c.first == e.remoteAddress; });
      if (it == counts.end()) counts.emplace_back(e.remoteAddress, 1);
      else ++it->second;
    }
    std::stable_sort(counts.begin(), counts.end(),
                     [](auto& a, auto& b) { return a.second > b.second; });
    if (counts.size() > 5) counts.resize(5);
    for (const auto& [addr, n] : counts)
      out.push_back(makeItem(tx(Text::connectionsTo, {{"n", std::to_string(n)}, {"address", addr}}),
                             tx(Text::activeTcp), "🔗", "sysinfo"));
  }
  if (out.empty()) out.push_back(makeItem(tx(Text::noActiveAdapters), "", "🔴", "notice"));
  return out;
}

static std::string withoutFinalDot(std::string s) {
  if (s.size() > 1 && s.back() == '.') s.pop_back();
  return s;
}

std::vector<Item> dnsLookup(os::Network& net, const std::string& rawName) {
  std::string name(trim(rawName));
  std::vector<Item> out;
  if (auto a = net.lookupHost(name))
    for (const auto& ip : *a) out.push_back(makeItem(ip, "A/AAAA record", "🌐", "sysinfo"));
  if (auto mx = net.lookupMX(name))
    for (const auto& m : *mx)
      out.push_back(makeItem(withoutFinalDot(m.host), strformat("MX (priority %d)", m.priority),
                             "📧", "sysinfo"));
  if (auto ns = net.lookupNS(name))
    for (const auto& n : *ns)
      out.push_back(makeItem(withoutFinalDot(n), "NS record", "🔧", "sysinfo"));
  if (auto txt = net.lookupTXT(name))
    for (const auto& t : *txt)
      out.push_back(makeItem(cutWithEllipsis(t, 80), "TXT record", "📝", "sysinfo"));
  if (out.empty()) out.push_back(makeItem(tx(Text::noRecords), name, "❌", "sysinfo"));
  return out;
}

// "host:port" or "[v6]:port" with a port 1-65535: that port alone is tried.
static bool splitHostPort(const std::string& s, std::string& host, uint16_t& port) {
  size_t colon = s.rfind(':');
  if (colon == std::string::npos || colon + 1 >= s.size() || s.size() - colon > 6) return false;
  long p = 0;
  for (size_t i = colon + 1; i < s.size(); ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    p = p * 10 + (s[i] - '0');
  }
  if (p < 1 || p > 65535) return false;
  std::string h = s.substr(0, colon);
  if (h.size() > 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
  else if (h.find(':') != std::string::npos) return false;  // a bare IPv6 address, no port
  if (h.empty()) return false;
  host = h;
  port = uint16_t(p);
  return true;
}

namespace {

// "<1ms" (as the system's ping words it), "4.2ms" below ten milliseconds, whole ones from there.
std::string pingTime(std::chrono::microseconds t) {
  if (t < std::chrono::milliseconds(1)) return "<1ms";
  if (t < std::chrono::milliseconds(10)) return strformat("%.1fms", double(t.count()) / 1000.0);
  return strformat("%lldms", (long long)(t.count() / 1000));
}

// The TCP probe: a refused connection is an answer from the host, so it counts as reachable.
struct TcpProbe {
  bool reached = false;
  std::chrono::milliseconds time{0};
  std::string how;  // "TCP connect to port 80" / "TCP port 80 refused"
  std::string error;
};

TcpProbe tcpProbe(os::Network& net, const std::string& host, const std::vector<uint16_t>& ports) {
  TcpProbe p;
  for (uint16_t port : ports) {
    auto start = std::chrono::steady_clock::now();
    auto t = net.tcpConnect(host, port, std::chrono::seconds(3));
    if (t) return {true, *t, strformat("TCP connect to port %u", unsigned(port)), ""};
    if (t.error().find("refused") != std::string::npos) {
      auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
          std::chrono::steady_clock::now() - start);
      return {true, took, strformat("TCP port %u refused: the host answered", unsigned(port)), ""};
    }
    p.error = t.error();
  }
  return p;
}

}  // namespace

std::vector<Item> pingHost(os::Network& net, os::Pinger* pinger, const std::string& rawHost) {
  std::string host(trim(rawHost));
  std::string dialHost = host;
  uint16_t port = 0;
  std::vector<uint16_t> ports{80, 443};
  std::string address, icmpWhy;
  if (splitHostPort(host, dialHost, port)) {
    ports = {port};  // a port asks for a TCP probe of that port
  } else if (pinger) {
    auto addrs = net.lookupHost(dialHost);
    if (!addrs || addrs->empty())
      return {makeItem(tx(Text::unreachable, {{"host", host}}),
                       addrs ? "no address for " + host : addrs.error(), "🔴", "notice")};
    auto v4 = std::find_if(addrs->begin(), addrs->end(),
                           [](const std::string& a) { return a.find(':') == std::string::npos; });
    address = v4 != addrs->end() ? *v4 : addrs->front();
    os::EchoResult r = pinger->echo(address, std::chrono::seconds(3));
    if (r.kind == os::EchoResult::Kind::kReply)
      return {makeItem(host + " — " + pingTime(r.time), "ICMP echo · " + address, "🟢", "sysinfo")};
    if (r.kind == os::EchoResult::Kind::kNoReply)
      return {makeItem(tx(Text::unreachable, {{"host", host}}),
                       "ICMP echo to " + address + ": " + r.detail, "🔴", "notice")};
    icmpWhy = r.detail;
  }
  TcpProbe t = tcpProbe(net, dialHost, ports);
  std::string note = icmpWhy.empty() ? "" : " (no ICMP: " + icmpWhy + ")";
  if (!t.reached) {
    std::string tried = ports.size() == 1 ? strformat("TCP connect to port %u", unsigned(ports[0]))
                                          : std::string("TCP connect to ports 80 and 443");
    return {makeItem(tx(Text::unreachable, {{"host", host}}), tried + ": " + t.error + note, "🔴",
                     "notice")};
  }
  if (address.empty())
    if (auto a = net.lookupHost(dialHost); a && !a->empty()) address = a->front();
  return {makeItem(strformat("%s — %lldms", host.c_str(), (long long)t.time.count()),
                   t.how + " · " + address + note, "🟢", "sysinfo")};
}

}  // namespace tulvo
