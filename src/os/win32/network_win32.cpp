// Network capability on Windows: GetAdaptersAddresses, GetIfTable2 link speeds, GetExtendedTcpTable
// with owner PIDs, DnsQuery_W for MX/NS/TXT, GetAddrInfoW and a non-blocking winsock connect.
// clang-format off: Windows headers must come in this order.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>
#include <netioapi.h>
#include <windns.h>
// clang-format on

#include <algorithm>
#include <mutex>

#include "core/strutil.hpp"
#include "os/inet_text.hpp"
#include "os/win32/win32_os.hpp"

namespace tulvo::os {
namespace {

void startWinsock() {
  static std::once_flag once;
  std::call_once(once, [] {
    WSADATA d;
    WSAStartup(MAKEWORD(2, 2), &d);
  });
}

std::string hostPort(const std::string& host, uint16_t port) {
  return (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" +
         std::to_string(port);
}

// Link speed in bits per second as the adapter list words it: "1 Gbps", "2.5 Gbps", "866.7 Mbps".
std::string speedText(ULONG64 bps) {
  if (bps == 0 || bps == ~ULONG64(0)) return "Unknown";
  auto trimmed = [](double v) {
    std::string s = strformat("%.1f", v);
    if (s.ends_with(".0")) s.resize(s.size() - 2);
    return s;
  };
  if (bps >= 1'000'000'000ull) return trimmed(double(bps) / 1e9) + " Gbps";
  if (bps >= 1'000'000ull) return trimmed(double(bps) / 1e6) + " Mbps";
  return trimmed(double(bps) / 1e3) + " Kbps";
}

// Records of one type from the answer section; an error when the query fails.
template <typename F>
Status dnsQuery(const std::string& name, WORD type, F each) {
  PDNS_RECORDW list = nullptr;
  DNS_STATUS st =
      DnsQuery_W(widen(name).c_str(), type, DNS_QUERY_STANDARD, nullptr, &list, nullptr);
  if (st != 0) {
    if (list) DnsRecordListFree(list, DnsFreeRecordList);
    return fail("lookup " + name + ": " + win32Message(DWORD(st)));
  }
  for (PDNS_RECORDW r = list; r; r = r->pNext)
    if (r->wType == type && r->Flags.S.Section == DnsSectionAnswer) each(*r);
  DnsRecordListFree(list, DnsFreeRecordList);
  return ok();
}

class Win32Network final : public Network {
 public:
  Win32Network() { startWinsock(); }

  std::vector<NetInterface> interfaces() override {
    std::vector<NetInterface> out;
    ULONG size = 16 * 1024;
    std::vector<unsigned char> buf;
    ULONG rc = ERROR_BUFFER_OVERFLOW;
    for (int tries = 0; tries < 4 && rc == ERROR_BUFFER_OVERFLOW; ++tries) {
      buf.resize(size);
      rc = GetAdaptersAddresses(
          AF_UNSPEC, GAA_FLAG_SKIP_ANYCAST | GAA_FLAG_SKIP_MULTICAST | GAA_FLAG_SKIP_DNS_SERVER,
          nullptr, reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buf.data()), &size);
    }
    if (rc != NO_ERROR) return out;
    for (auto* a = reinterpret_cast<IP_ADAPTER_ADDRESSES*>(buf.data()); a; a = a->Next) {
      NetInterface i;
      i.name = a->FriendlyName ? narrow(a->FriendlyName) : std::string(a->AdapterName);
      i.up = a->OperStatus == IfOperStatusUp;
      i.loopback = a->IfType == IF_TYPE_SOFTWARE_LOOPBACK;
      i.wireless = a->IfType == IF_TYPE_IEEE80211;
      i.hardwareAddress.assign(a->PhysicalAddress,
                               a->PhysicalAddress + std::min<ULONG>(a->PhysicalAddressLength, 8));
      if (std::all_of(i.hardwareAddress.begin(), i.hardwareAddress.end(),
                      [](uint8_t b) { return b == 0; }))
        i.hardwareAddress.clear();
      for (auto* u = a->FirstUnicastAddress; u; u = u->Next) {
        const sockaddr* sa = u->Address.lpSockaddr;
        if (sa && (sa->sa_family == AF_INET || sa->sa_family == AF_INET6))
          i.addresses.push_back({numericHost(sa), sa->sa_family == AF_INET6});
      }
      out.push_back(std::move(i));
    }
    return out;
  }

  Result<std::vector<NetLink>> links() override {
    MIB_IF_TABLE2* table = nullptr;
    DWORD rc = GetIfTable2(&table);
    if (rc != NO_ERROR) return fail(win32Error("network adapters", rc));
    std::vector<NetLink> out;
    for (ULONG n = 0; n < table->NumEntries; ++n) {
      const MIB_IF_ROW2& r = table->Table[n];
      // The adapters a user sees: no filter layers, loopback or tunnel pseudo-interfaces.
      if (r.OperStatus != IfOperStatusUp || r.InterfaceAndOperStatusFlags.FilterInterface) continue;
      if (r.Type == IF_TYPE_SOFTWARE_LOOPBACK || r.Type == IF_TYPE_TUNNEL) continue;
      ULONG64 speed = r.ReceiveLinkSpeed != ~ULONG64(0) ? r.ReceiveLinkSpeed : r.TransmitLinkSpeed;
      out.push_back({narrow(r.Alias), speedText(speed), "Up"});
    }
    FreeMibTable(table);
    return out;
  }

  Result<std::vector<TcpEntry>> tcpTable(
      bool /*owners: always read, it costs nothing more*/) override {
    std::vector<TcpEntry> out;
    bool any = false;
    std::string lastErr;
    for (ULONG family : {ULONG(AF_INET), ULONG(AF_INET6)}) {
      std::vector<unsigned char> buf;
      DWORD size = 0, rc = ERROR_INSUFFICIENT_BUFFER;
      // The table may grow between the size query and the read: room to spare, a few tries.
      for (int tries = 0; tries < 8 && rc == ERROR_INSUFFICIENT_BUFFER; ++tries) {
        buf.resize(size + 16 * 1024);
        size = DWORD(buf.size());
        rc = GetExtendedTcpTable(buf.data(), &size, FALSE, family, TCP_TABLE_OWNER_PID_ALL, 0);
      }
      if (rc != NO_ERROR) {
        lastErr = win32Error("TCP table", rc);
        continue;
      }
      any = true;
      auto state = [](DWORD s) {
        return s == MIB_TCP_STATE_LISTEN  ? TcpState::kListen
               : s == MIB_TCP_STATE_ESTAB ? TcpState::kEstablished
                                          : TcpState::kOther;
      };
      if (family == AF_INET) {
        auto* t = reinterpret_cast<MIB_TCPTABLE_OWNER_PID*>(buf.data());
        for (DWORD k = 0; k < t->dwNumEntries; ++k) {
          const auto& r = t->table[k];
          sockaddr_in l{}, rm{};
          l.sin_family = rm.sin_family = AF_INET;
          l.sin_addr.s_addr = r.dwLocalAddr;
          rm.sin_addr.s_addr = r.dwRemoteAddr;
          out.push_back({numericHost(reinterpret_cast<sockaddr*>(&l)),
                         ntohs(u_short(r.dwLocalPort)),
                         numericHost(reinterpret_cast<sockaddr*>(&rm)),
                         ntohs(u_short(r.dwRemotePort)), state(r.dwState), r.dwOwningPid});
        }
      } else {
        auto* t = reinterpret_cast<MIB_TCP6TABLE_OWNER_PID*>(buf.data());
        for (DWORD k = 0; k < t->dwNumEntries; ++k) {
          const auto& r = t->table[k];
          sockaddr_in6 l{}, rm{};
          l.sin6_family = rm.sin6_family = AF_INET6;
          std::copy(r.ucLocalAddr, r.ucLocalAddr + 16, reinterpret_cast<UCHAR*>(&l.sin6_addr));
          std::copy(r.ucRemoteAddr, r.ucRemoteAddr + 16, reinterpret_cast<UCHAR*>(&rm.sin6_addr));
          out.push_back({numericHost(reinterpret_cast<sockaddr*>(&l)),
                         ntohs(u_short(r.dwLocalPort)),
                         numericHost(reinterpret_cast<sockaddr*>(&rm)),
                         ntohs(u_short(r.dwRemotePort)), state(r.dwState), r.dwOwningPid});
        }
      }
    }
    if (!any) return fail(lastErr);
    return out;
  }

  Result<std::vector<std::string>> lookupHost(const std::string& name) override {
    ADDRINFOW hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    ADDRINFOW* res = nullptr;
    int rc = GetAddrInfoW(widen(name).c_str(), nullptr, &hints, &res);
    if (rc != 0) return fail("lookup " + name + ": " + win32Message(DWORD(rc)));
    std::vector<std::string> out;
    for (ADDRINFOW* a = res; a; a = a->ai_next) {
      std::string s = numericHost(a->ai_addr);
      if (!s.empty() && std::find(out.begin(), out.end(), s) == out.end()) out.push_back(s);
    }
    FreeAddrInfoW(res);
    return out;
  }

  Result<std::vector<MxRecord>> lookupMX(const std::string& name) override {
    std::vector<MxRecord> out;
    auto st = dnsQuery(name, DNS_TYPE_MX, [&](const DNS_RECORDW& r) {
      out.push_back({narrow(r.Data.MX.pNameExchange ? r.Data.MX.pNameExchange : L""),
                     int(r.Data.MX.wPreference)});
    });
    if (!st) return fail(st.error());
    std::stable_sort(out.begin(), out.end(),
                     [](const MxRecord& x, const MxRecord& y) { return x.priority < y.priority; });
    return out;
  }

  Result<std::vector<std::string>> lookupNS(const std::string& name) override {
    std::vector<std::string> out;
    auto st = dnsQuery(name, DNS_TYPE_NS, [&](const DNS_RECORDW& r) {
      out.push_back(narrow(r.Data.NS.pNameHost ? r.Data.NS.pNameHost : L""));
    });
    if (!st) return fail(st.error());
    return out;
  }

  Result<std::vector<std::string>> lookupTXT(const std::string& name) override {
    std::vector<std::string> out;
    auto st = dnsQuery(name, DNS_TYPE_TEXT, [&](const DNS_RECORDW& r) {
      // The character strings of one record make one text.
      std::string joined;
      for (DWORD k = 0; k < r.Data.TXT.dwStringCount; ++k)
        if (r.Data.TXT.pStringArray[k]) joined += narrow(r.Data.TXT.pStringArray[k]);
      out.push_back(std::move(joined));
    });
    if (!st) return fail(st.error());
    return out;
  }

  Result<std::chrono::milliseconds> tcpConnect(const std::string& host, uint16_t port,
                                               std::chrono::milliseconds timeout) override {
    using clock = std::chrono::steady_clock;
    std::string where = "dial tcp " + hostPort(host, port);
    auto start = clock::now();
    auto deadline = start + timeout;
    ADDRINFOW hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    ADDRINFOW* res = nullptr;
    int rc = GetAddrInfoW(widen(host).c_str(), std::to_wstring(port).c_str(), &hints, &res);
    if (rc != 0) return fail(where + ": lookup " + host + ": " + win32Message(DWORD(rc)));
    std::string lastErr = "no addresses";
    for (ADDRINFOW* a = res; a; a = a->ai_next) {
      SOCKET s = socket(a->ai_family, a->ai_socktype, a->ai_protocol);
      if (s == INVALID_SOCKET) {
        lastErr = "socket: " + win32Message(DWORD(WSAGetLastError()));
        continue;
      }
      u_long nb = 1;
      ioctlsocket(s, FIONBIO, &nb);
      int c = connect(s, a->ai_addr, int(a->ai_addrlen));
      if (c != 0 && WSAGetLastError() != WSAEWOULDBLOCK) {
        lastErr = "connectex: " + win32Message(DWORD(WSAGetLastError()));
        closesocket(s);
        continue;
      }
      if (c != 0) {
        auto left = std::chrono::duration_cast<std::chrono::microseconds>(deadline - clock::now());
        fd_set w, e;
        FD_ZERO(&w);
        FD_ZERO(&e);
        FD_SET(s, &w);
        FD_SET(s, &e);
        timeval tv{long(std::max<long long>(0, left.count()) / 1'000'000),
                   long(std::max<long long>(0, left.count()) % 1'000'000)};
        int pr = select(0, nullptr, &w, &e, &tv);
        if (pr <= 0) {
          closesocket(s);
          FreeAddrInfoW(res);
          return fail(where + ": i/o timeout");
        }
        int soErr = 0;
        int len = sizeof soErr;
        getsockopt(s, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&soErr), &len);
        if (FD_ISSET(s, &e) || soErr != 0) {
          lastErr = "connectex: " + win32Message(DWORD(soErr ? soErr : WSAECONNREFUSED));
          closesocket(s);
          continue;
        }
      }
      closesocket(s);
      FreeAddrInfoW(res);
      return std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - start);
    }
    FreeAddrInfoW(res);
    return fail(where + ": " + lastErr);
  }
};

}  // namespace

std::shared_ptr<Network> makeWin32Network() { return std::make_shared<Win32Network>(); }

}  // namespace tulvo::os
