// ICMP echo on Linux. An unprivileged datagram socket (socket(AF_INET, SOCK_DGRAM, IPPROTO_ICMP))
// is allowed when the user's group is inside net.ipv4.ping_group_range; the kernel then picks
// the identifier and hands this socket only its own replies, without the IP header. Without
// that, a raw socket works for a process with CAP_NET_RAW; its replies come with the IPv4
// header and every echo reply of the machine, so they are matched by identifier and sequence.
#include <arpa/inet.h>
#include <netinet/icmp6.h>
#include <netinet/in.h>
#include <netinet/ip_icmp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "os/linux/linux_os.hpp"

namespace tulvo::os {
namespace {

using Clock = std::chrono::steady_clock;
using Kind = EchoResult::Kind;

uint16_t checksum(const uint8_t* p, size_t n) {
  uint32_t sum = 0;
  for (size_t i = 0; i + 1 < n; i += 2) sum += uint32_t(p[i]) << 8 | p[i + 1];
  if (n % 2) sum += uint32_t(p[n - 1]) << 8;
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return uint16_t(~sum);
}

struct Fd {
  int fd = -1;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

class LinuxPinger final : public Pinger {
 public:
  explicit LinuxPinger(bool allowRaw) : allowRaw_(allowRaw) {}

  EchoResult echo(const std::string& address, std::chrono::milliseconds timeout) override {
    sockaddr_storage to{};
    socklen_t toLen = 0;
    bool v6 = false;
    if (auto* a = reinterpret_cast<sockaddr_in*>(&to);
        inet_pton(AF_INET, address.c_str(), &a->sin_addr) == 1) {
      a->sin_family = AF_INET;
      toLen = sizeof(sockaddr_in);
    } else if (auto* b = reinterpret_cast<sockaddr_in6*>(&to);
               inet_pton(AF_INET6, address.c_str(), &b->sin6_addr) == 1) {
      b->sin6_family = AF_INET6;
      toLen = sizeof(sockaddr_in6);
      v6 = true;
    } else {
      return {Kind::kUnavailable, {}, "not a numeric address: " + address};
    }
    int family = v6 ? AF_INET6 : AF_INET, proto = v6 ? int(IPPROTO_ICMPV6) : int(IPPROTO_ICMP);
    Fd s{::socket(family, SOCK_DGRAM | SOCK_CLOEXEC, proto)};
    bool raw = false;
    int dgramErr = errno;
    if (s.fd < 0 && allowRaw_) {
      s.fd = ::socket(family, SOCK_RAW | SOCK_CLOEXEC, proto);
      raw = s.fd >= 0;
    }
    if (s.fd < 0) {
      if (dgramErr == EACCES || dgramErr == EPERM)
        return {Kind::kUnavailable,
                {},
                "ICMP is not allowed for this user (net.ipv4.ping_group_range)"};
      return {Kind::kUnavailable, {}, std::string("ICMP socket: ") + std::strerror(dgramErr)};
    }
    // Raw sockets see every reply: ours carry this identifier (the kernel sets it on datagram
    // sockets and routes by it).
    static std::atomic<uint16_t> nextSeq{1};
    uint16_t id = uint16_t(::getpid() ^ 0x5A5A), seq = nextSeq++;
    uint8_t packet[64] = {};
    packet[0] = v6 ? ICMP6_ECHO_REQUEST : ICMP_ECHO;
    packet[4] = uint8_t(id >> 8), packet[5] = uint8_t(id);
    packet[6] = uint8_t(seq >> 8), packet[7] = uint8_t(seq);
    for (size_t i = 8; i < sizeof packet; ++i) packet[i] = uint8_t(i);
    if (!v6) {  // the kernel sums ICMPv6 itself
      uint16_t sum = checksum(packet, sizeof packet);
      packet[2] = uint8_t(sum >> 8), packet[3] = uint8_t(sum);
    }
    auto sent = Clock::now();
    if (::sendto(s.fd, packet, sizeof packet, 0, reinterpret_cast<sockaddr*>(&to), toLen) < 0) {
      int e = errno;
      if (e == EPERM || e == EACCES)
        return {Kind::kUnavailable, {}, std::string("ICMP send: ") + std::strerror(e)};
      return {Kind::kNoReply, {}, std::strerror(e)};
    }
    auto deadline = sent + timeout;
    uint8_t buf[1500];
    while (true) {
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
      if (left.count() <= 0) break;
      pollfd p{s.fd, POLLIN, 0};
      int r = ::poll(&p, 1, int(left.count()) + 1);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) break;
      ssize_t n = ::recv(s.fd, buf, sizeof buf, 0);
      if (n < 0) {
        if (errno == EINTR || errno == EAGAIN) continue;
        return {Kind::kNoReply, {}, std::strerror(errno)};  // e.g. a host-unreachable error
      }
      size_t off = 0;
      if (raw && !v6) off = size_t(buf[0] & 0x0F) * 4;  // past the IPv4 header
      if (size_t(n) < off + 8) continue;
      const uint8_t* h = buf + off;
      if (h[0] != (v6 ? ICMP6_ECHO_REPLY : ICMP_ECHOREPLY)) continue;
      uint16_t rid = uint16_t(h[4] << 8 | h[5]), rseq = uint16_t(h[6] << 8 | h[7]);
      if (rseq != seq || (raw && rid != id)) continue;
      auto took = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - sent);
      return {Kind::kReply, took, ""};
    }
    return {Kind::kNoReply, {}, "no echo reply within " + std::to_string(timeout.count()) + " ms"};
  }

 private:
  bool allowRaw_;
};

}  // namespace

std::shared_ptr<Pinger> makeLinuxPinger(bool allowRaw) {
  return std::make_shared<LinuxPinger>(allowRaw);
}

}  // namespace tulvo::os
