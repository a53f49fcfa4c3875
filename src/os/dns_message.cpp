#include "os/dns_message.hpp"

#include <cstdio>

namespace tulvo::os {

namespace {

struct Reader {
  std::string_view m;

  bool u16(size_t at, uint16_t& v) const {
    if (at + 2 > m.size()) return false;
    v = uint16_t((uint8_t(m[at]) << 8) | uint8_t(m[at + 1]));
    return true;
  }

  // A possibly compressed name at `at`; `next` is the offset after it in the record.
  bool name(size_t at, std::string& out, size_t& next) const {
    out.clear();
    bool jumped = false;
    int hops = 0;
    while (true) {
      if (at >= m.size()) return false;
      uint8_t len = uint8_t(m[at]);
      if ((len & 0xC0) == 0xC0) {
        if (at + 2 > m.size() || ++hops > 32) return false;
        size_t ptr = size_t(((len & 0x3F) << 8) | uint8_t(m[at + 1]));
        if (!jumped) next = at + 2;
        jumped = true;
        at = ptr;
        continue;
      }
      if (len & 0xC0) return false;
      if (len == 0) {
        if (!jumped) next = at + 1;
        if (out.empty()) out = ".";
        return true;
      }
      if (at + 1 + len > m.size()) return false;
      out.append(m.substr(at + 1, len));
      out += '.';
      if (out.size() > 1024) return false;
      at += 1 + len;
    }
  }
};

}  // namespace

Result<std::vector<DnsAnswer>> parseDnsAnswers(std::string_view message, DnsType want) {
  Reader r{message};
  uint16_t qd = 0, an = 0;
  if (!r.u16(4, qd) || !r.u16(6, an)) return fail("dns: short reply");
  size_t at = 12;
  std::string scratch;
  for (int i = 0; i < qd; ++i) {
    size_t next = 0;
    if (!r.name(at, scratch, next) || next + 4 > message.size())
      return fail("dns: malformed question");
    at = next + 4;
  }
  std::vector<DnsAnswer> out;
  for (int i = 0; i < an; ++i) {
    DnsAnswer a;
    size_t next = 0;
    uint16_t type = 0, rdlen = 0;
    if (!r.name(at, a.name, next) || !r.u16(next, type) || !r.u16(next + 8, rdlen))
      return fail("dns: malformed answer");
    size_t rd = next + 10;
    if (rd + rdlen > message.size()) return fail("dns: malformed answer");
    at = rd + rdlen;
    if (type != uint16_t(want)) continue;
    a.type = want;
    size_t unused = 0;
    switch (want) {
      case DnsType::kA: {
        if (rdlen != 4) return fail("dns: malformed A record");
        char buf[16];
        std::snprintf(buf, sizeof buf, "%u.%u.%u.%u", uint8_t(message[rd]),
                      uint8_t(message[rd + 1]), uint8_t(message[rd + 2]), uint8_t(message[rd + 3]));
        a.text = buf;
        break;
      }
      case DnsType::kAAAA: {
        if (rdlen != 16) return fail("dns: malformed AAAA record");
        char buf[8];
        for (int k = 0; k < 16; k += 2) {
          std::snprintf(buf, sizeof buf, "%x",
                        unsigned((uint8_t(message[rd + k]) << 8) | uint8_t(message[rd + k + 1])));
          if (k) a.text += ':';
          a.text += buf;
        }
        break;
      }
      case DnsType::kNS:
      case DnsType::kCNAME:
        if (!r.name(rd, a.text, unused)) return fail("dns: malformed name");
        break;
      case DnsType::kMX: {
        uint16_t pref = 0;
        if (rdlen < 3 || !r.u16(rd, pref) || !r.name(rd + 2, a.text, unused))
          return fail("dns: malformed MX record");
        a.preference = pref;
        break;
      }
      case DnsType::kTXT: {
        size_t p = rd;
        while (p < rd + rdlen) {
          size_t len = uint8_t(message[p]);
          if (p + 1 + len > rd + rdlen) return fail("dns: malformed TXT record");
          a.text.append(message.substr(p + 1, len));
          p += 1 + len;
        }
        break;
      }
    }
    out.push_back(std::move(a));
  }
  return out;
}

}  // namespace tulvo::os
