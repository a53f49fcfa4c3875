#pragma once
// ICMP echo ("ping") of a numeric address.
//
// Threads: any thread; each call uses a socket (or handle) of its own and blocks for at most its
// time-out.
// Absent: where the system does not let this user send ICMP (Linux: the group is outside
// net.ipv4.ping_group_range and there is no raw-socket right) echo() answers kUnavailable with
// the reason, and callers fall back to a TCP probe. A null capability means the same.
#include <chrono>
#include <string>

namespace tulvo::os {

struct EchoResult {
  enum class Kind {
    kReply,        // an echo reply came back
    kNoReply,      // sent, but nothing came back in time (or the network said unreachable)
    kUnavailable,  // ICMP cannot be sent here: fall back
  };
  Kind kind = Kind::kUnavailable;
  std::chrono::microseconds time{0};  // round trip of the reply
  std::string detail;                 // the reason for kNoReply and kUnavailable
};

class Pinger {
 public:
  virtual ~Pinger() = default;
  /// Sends one echo request to `address` (dotted IPv4 or IPv6) and waits for its reply.
  virtual EchoResult echo(const std::string& address, std::chrono::milliseconds timeout) = 0;
};

}  // namespace tulvo::os
