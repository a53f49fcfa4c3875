// ICMP echo on Windows: IcmpSendEcho of iphlpapi, for IPv4. No right is
// needed; a system without the ICMP service answers kUnavailable and the caller probes TCP.
// clang-format off: Windows headers must come in this order.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
#include <iphlpapi.h>
#include <icmpapi.h>
// clang-format on

#include <vector>

#include "os/win32/win32_os.hpp"

namespace tulvo::os {
namespace {

using Kind = EchoResult::Kind;

EchoResult noReplyOr(DWORD status, DWORD err) {
  switch (status ? status : err) {
    case IP_REQ_TIMED_OUT:
    case IP_DEST_HOST_UNREACHABLE:
    case IP_DEST_NET_UNREACHABLE:
    case IP_TTL_EXPIRED_TRANSIT:
    case IP_DEST_PORT_UNREACHABLE:
    case ERROR_NETWORK_UNREACHABLE:
    case ERROR_HOST_UNREACHABLE:
      return {Kind::kNoReply, {}, "no echo reply (" + std::to_string(status ? status : err) + ")"};
    default:
      return {Kind::kUnavailable,
              {},
              "IcmpSendEcho failed (" + std::to_string(status ? status : err) + ")"};
  }
}

class IcmpPinger final : public Pinger {
 public:
  EchoResult echo(const std::string& address, std::chrono::milliseconds timeout) override {
    char payload[32];
    for (size_t i = 0; i < sizeof payload; ++i) payload[i] = char('a' + i % 23);
    DWORD wait = DWORD(timeout.count());
    IN_ADDR v4{};
    IN6_ADDR v6{};
    if (inet_pton(AF_INET, address.c_str(), &v4) == 1) {
      HANDLE h = IcmpCreateFile();
      if (h == INVALID_HANDLE_VALUE)
        return {Kind::kUnavailable, {}, "IcmpCreateFile: " + std::to_string(GetLastError())};
      std::vector<char> reply(sizeof(ICMP_ECHO_REPLY) + sizeof payload + 8 + 64);
      LARGE_INTEGER f, t0, t1;
      QueryPerformanceFrequency(&f);
      QueryPerformanceCounter(&t0);
      DWORD n = IcmpSendEcho(h, v4.S_un.S_addr, payload, WORD(sizeof payload), nullptr,
                             reply.data(), DWORD(reply.size()), wait);
      DWORD err = GetLastError();
      QueryPerformanceCounter(&t1);
      IcmpCloseHandle(h);
      if (n == 0) return noReplyOr(0, err);
      auto* r = reinterpret_cast<ICMP_ECHO_REPLY*>(reply.data());
      if (r->Status != IP_SUCCESS) return noReplyOr(r->Status, 0);
      // RoundTripTime is whole milliseconds; the counter gives the finer time of the call.
      auto us = std::chrono::microseconds((t1.QuadPart - t0.QuadPart) * 1000000 / f.QuadPart);
      return {Kind::kReply, us, ""};
    }
    // IPv6 goes to the TCP probe: the caller echoes IPv4 first, and a host with only IPv6
    // addresses is rare enough for that.
    if (inet_pton(AF_INET6, address.c_str(), &v6) == 1)
      return {Kind::kUnavailable, {}, "ICMPv6 echo is not used on Windows"};
    return {Kind::kUnavailable, {}, "not a numeric address: " + address};
  }
};

}  // namespace

std::shared_ptr<Pinger> makeIcmpPinger() { return std::make_shared<IcmpPinger>(); }

}  // namespace tulvo::os
