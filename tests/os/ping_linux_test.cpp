#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "os/linux/linux_os.hpp"

namespace tulvo::os {
namespace {

using namespace std::chrono_literals;
using Kind = EchoResult::Kind;

// Whether one of this process's groups is inside net.ipv4.ping_group_range.
bool groupMayPing() {
  std::ifstream in("/proc/sys/net/ipv4/ping_group_range");
  long long lo = 1, hi = 0;
  if (!(in >> lo >> hi)) return false;
  std::vector<gid_t> groups(size_t(std::max(0, getgroups(0, nullptr))));
  getgroups(int(groups.size()), groups.data());
  groups.push_back(getgid());
  for (gid_t g : groups)
    if (lo <= (long long)g && (long long)g <= hi) return true;
  return false;
}

TEST(LinuxPinger, DatagramSocketAnswersOrSaysWhyNot) {
  auto r = makeLinuxPinger(false)->echo("127.0.0.1", 3s);
  if (groupMayPing()) {
    EXPECT_EQ(r.kind, Kind::kReply) << r.detail;
  } else {
    EXPECT_EQ(r.kind, Kind::kUnavailable);
    EXPECT_EQ(r.detail, "ICMP is not allowed for this user (net.ipv4.ping_group_range)");
  }
  EXPECT_EQ(makeLinuxPinger(false)->echo("localhost", 1s).kind, Kind::kUnavailable);
}

TEST(LinuxPinger, RawSocketWhereTheProcessMayOpenOne) {
  int probe = ::socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
  if (probe >= 0) ::close(probe);
  auto r = makeLinuxPinger(true)->echo("127.0.0.1", 3s);
  if (probe >= 0 || groupMayPing()) {
    EXPECT_EQ(r.kind, Kind::kReply) << r.detail;
    EXPECT_LT(r.time, 3s);
  } else {
    EXPECT_EQ(r.kind, Kind::kUnavailable);
  }
}

// In a network namespace of its own, where the range can be opened for everyone, the datagram
// socket echoes 127.0.0.1 and ::1; run in a child so the test process keeps its namespace.
TEST(LinuxPinger, DatagramSocketInANamespaceThatAllowsIt) {
  int pipeFd[2];
  ASSERT_EQ(::pipe(pipeFd), 0);
  pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::close(pipeFd[0]);
    char verdict = 's';  // skipped: no namespace here
    if (::unshare(CLONE_NEWNET) == 0) {
      int s = ::socket(AF_INET, SOCK_DGRAM, 0);
      ifreq ifr{};
      std::strcpy(ifr.ifr_name, "lo");
      ::ioctl(s, SIOCGIFFLAGS, &ifr);
      ifr.ifr_flags |= IFF_UP;
      bool up = ::ioctl(s, SIOCSIFFLAGS, &ifr) == 0;
      ::close(s);
      std::ofstream("/proc/sys/net/ipv4/ping_group_range") << "0 2147483647";
      auto p = makeLinuxPinger(false);
      bool v4 = up && p->echo("127.0.0.1", 3s).kind == Kind::kReply;
      bool v6 = up && p->echo("::1", 3s).kind == Kind::kReply;
      verdict = v4 && v6 ? 'y' : v4 ? '6' : 'n';
    }
    (void)!::write(pipeFd[1], &verdict, 1);
    ::_exit(0);
  }
  ::close(pipeFd[1]);
  char verdict = 0;
  (void)!::read(pipeFd[0], &verdict, 1);
  ::close(pipeFd[0]);
  ::waitpid(child, nullptr, 0);
  if (verdict == 's') GTEST_SKIP() << "no network namespace for this user";
  EXPECT_EQ(verdict, 'y') << "n: no IPv4 reply, 6: no IPv6 reply";
}

}  // namespace
}  // namespace tulvo::os
