#pragma once
// The machine's network as the network tools read it: interface addresses, adapter links, the
// TCP table, the resolver and a TCP reachability probe. Every call is a fresh snapshot.
//
// Threads: any thread.
//
// Absent: a null capability gives the network tools no items.
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "core/result.hpp"

namespace tulvo::os {

struct NetAddress {
  std::string text;  // numeric form: dotted IPv4, or IPv6 ("::ffff:1.2.3.4" for a mapped IPv4)
  bool ipv6 = false;
};

struct NetInterface {
  std::string name;
  bool up = false;
  bool loopback = false;
  std::vector<uint8_t> hardwareAddress;  // empty when the interface has none
  std::vector<NetAddress> addresses;
  bool wireless = false;  // the system's own record says Wi-Fi (not guessed from the name)
};

/// An adapter whose link is up, with its speed as the system words it ("1 Gbps").
struct NetLink {
  std::string name;
  std::string speed;
  std::string status;  // "Up"
};

enum class TcpState : uint8_t { kOther, kEstablished, kListen };

struct TcpEntry {
  std::string localAddress;  // numeric
  uint16_t localPort = 0;
  std::string remoteAddress;
  uint16_t remotePort = 0;
  TcpState state = TcpState::kOther;
  uint32_t pid = 0;  // owning process, 0 when unknown
};

struct MxRecord {
  std::string host;  // as the resolver gives it, final "." included when present
  int priority = 0;
};

class Network {
 public:
  virtual ~Network() = default;
  /// Every interface with its addresses, in the system's order.
  virtual std::vector<NetInterface> interfaces() = 0;
  /// Adapters whose link is up (loopback left out).
  virtual Result<std::vector<NetLink>> links() = 0;
  /// IPv4 and IPv6 TCP connections and listeners; `owners` also finds each one's process.
  virtual Result<std::vector<TcpEntry>> tcpTable(bool owners) = 0;
  /// Addresses of a name (A and AAAA), numeric, in the resolver's order.
  virtual Result<std::vector<std::string>> lookupHost(const std::string& name) = 0;
  virtual Result<std::vector<MxRecord>> lookupMX(const std::string& name) = 0;
  virtual Result<std::vector<std::string>> lookupNS(const std::string& name) = 0;
  virtual Result<std::vector<std::string>> lookupTXT(const std::string& name) = 0;
  /// Opens (then closes) a TCP connection to host:port within `timeout`; answers the time it took.
  virtual Result<std::chrono::milliseconds> tcpConnect(const std::string& host, uint16_t port,
                                                       std::chrono::milliseconds timeout) = 0;
};

}  // namespace tulvo::os
