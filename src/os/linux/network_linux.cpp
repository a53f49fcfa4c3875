// Network capability on Linux: getifaddrs, /sys/class/net, /proc/net/tcp{,6} with owners from
// /proc/*/fd, the resolver (getaddrinfo; res_nquery for MX/NS/TXT) and a non-blocking connect.
#include <arpa/inet.h>
#include <arpa/nameser.h>
#include <dirent.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <resolv.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>

#include "core/fileutil.hpp"
#include "core/strutil.hpp"
#include "os/dns_message.hpp"
#include "os/inet_text.hpp"
#include "os/linux/linux_os.hpp"
#include "os/linux/proc_text.hpp"

namespace tulvo::os {

namespace {

namespace fs = std::filesystem;

Result<std::vector<DnsAnswer>> query(const std::string& name, DnsType type) {
  struct __res_state st;
  std::memset(&st, 0, sizeof st);
  if (res_ninit(&st) != 0) return fail("lookup " + name + ": resolver unavailable");
  // A DNS message length is a 16-bit number, so 65536 bytes hold the largest reply whole.
  std::string msg(65536, '\0');
  int n = res_nquery(&st, name.c_str(), ns_c_in, int(type),
                     reinterpret_cast<unsigned char*>(msg.data()), int(msg.size()));
  // The error code lives inside `st`, so it is copied out before the resolver state is closed.
  int herr = st.res_h_errno;
  res_nclose(&st);
  if (n < 0) return fail("lookup " + name + ": " + hstrerror(herr));
  // Cut to the bytes received, so the parser does not take the zero padding for part of the
  // message.
  msg.resize(size_t(n));
  return parseDnsAnswers(msg, type);
}

// inode -> pid of every socket descriptor this user may read.
std::map<uint64_t, uint32_t> socketOwners() {
  // Walks the fd folder of each numeric /proc entry and reads where its links point. Processes
  // whose folder cannot be opened are skipped, so their sockets are simply absent from the map.
  std::map<uint64_t, uint32_t> out;
  DIR* proc = opendir("/proc");
  if (!proc) return out;
  while (dirent* d = readdir(proc)) {
    char* end = nullptr;
    unsigned long pid = std::strtoul(d->d_name, &end, 10);
    // Leaves only process folders: for "self" the parse stops at once with `end` on the "s", while
    // "1234" is consumed to its terminator.
    if (*end || pid == 0) continue;
    std::string fdDir = std::string("/proc/") + d->d_name + "/fd";
    DIR* fds = opendir(fdDir.c_str());
    if (!fds) continue;
    while (dirent* f = readdir(fds)) {
      if (f->d_name[0] == '.') continue;
      char link[64];
      // readlinkat does not terminate its result, hence the byte kept free for the '\0' below.
      ssize_t n = readlinkat(dirfd(fds), f->d_name, link, sizeof link - 1);
      // "socket:[" alone takes 8 characters, so anything this short cannot hold an inode. A link
      // "socket:[48213]" gives 48213, the parse stopping at the bracket.
      if (n <= 8) continue;
      link[n] = '\0';
      if (std::strncmp(link, "socket:[", 8) != 0) continue;
      uint64_t inode = std::strtoull(link + 8, nullptr, 10);
      // emplace keeps the first pid found when several processes hold the same socket, as after a
      // fork.
      out.emplace(inode, uint32_t(pid));
    }
    closedir(fds);
  }
  closedir(proc);
  return out;
}

class LinuxNetwork final : public Network {
 public:
  std::vector<NetInterface> interfaces() override {
    std::vector<NetInterface> out;
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return out;
    auto slot = [&](const char* name) -> NetInterface& {
      for (auto& i : out)
        if (i.name == name) return i;
      out.push_back(NetInterface{name});
      return out.back();
    };
    for (ifaddrs* a = list; a; a = a->ifa_next) {
      if (!a->ifa_name) continue;
      NetInterface& i = slot(a->ifa_name);
      i.up = i.up || (a->ifa_flags & IFF_UP);
      i.loopback = i.loopback || (a->ifa_flags & IFF_LOOPBACK);
      if (!a->ifa_addr) continue;
      int fam = a->ifa_addr->sa_family;
      if (fam == AF_PACKET) {
        auto* ll = reinterpret_cast<sockaddr_ll*>(a->ifa_addr);
        i.hardwareAddress.assign(ll->sll_addr, ll->sll_addr + std::min<size_t>(ll->sll_halen, 8));
        if (std::all_of(i.hardwareAddress.begin(), i.hardwareAddress.end(),
                        [](uint8_t b) { return b == 0; }))
          i.hardwareAddress.clear();
      } else if (fam == AF_INET || fam == AF_INET6) {
        i.addresses.push_back({numericHost(a->ifa_addr), fam == AF_INET6});
      }
    }
    freeifaddrs(list);
    // The kernel gives a wireless interface a "wireless" (wext) or "phy80211" (cfg80211) entry.
    for (auto& i : out) {
      std::string dir = "/sys/class/net/" + i.name;
      i.wireless = ::access((dir + "/wireless").c_str(), F_OK) == 0 ||
                   ::access((dir + "/phy80211").c_str(), F_OK) == 0;
    }
    return out;
  }

  Result<std::vector<NetLink>> links() override {
    std::vector<NetLink> out;
    std::error_code ec;
    std::vector<fs::path> names;
    for (const auto& e : fs::directory_iterator("/sys/class/net", ec)) names.push_back(e.path());
    if (ec) return fail("network adapters: " + ec.message());
    std::sort(names.begin(), names.end());
    for (const auto& p : names) {
      std::string name = p.filename().string();
      if (trim(readFileOrEmpty(p / "operstate")) != "up") continue;
      if (trim(readFileOrEmpty(p / "type")) == "772") continue;  // loopback
      out.push_back({name, linuxtext::linkSpeedText(readFileOrEmpty(p / "speed")), "Up"});
    }
    return out;
  }

  Result<std::vector<TcpEntry>> tcpTable(bool owners) override {
    std::vector<linuxtext::ProcTcpRow> rows;
    bool any = false;
    for (bool v6 : {false, true}) {
      std::string text = readFileOrEmpty(v6 ? "/proc/net/tcp6" : "/proc/net/tcp");
      if (text.empty()) continue;
      any = true;
      auto part = linuxtext::parseProcNetTcp(text, v6);
      rows.insert(rows.end(), part.begin(), part.end());
    }
    if (!any) return fail("cannot read /proc/net/tcp");
    std::map<uint64_t, uint32_t> who;
    if (owners) who = socketOwners();
    std::vector<TcpEntry> out;
    out.reserve(rows.size());
    for (auto& r : rows) {
      if (owners)
        if (auto it = who.find(r.inode); it != who.end()) r.entry.pid = it->second;
      out.push_back(std::move(r.entry));
    }
    return out;
  }

  Result<std::vector<std::string>> lookupHost(const std::string& name) override {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a socket type, getaddrinfo would repeat each address for stream, datagram and raw
    // sockets. Duplicates that still occur are dropped below, keeping the resolver's order.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    int rc = getaddrinfo(name.c_str(), nullptr, &hints, &res);
    if (rc != 0) return fail("lookup " + name + ": " + gai_strerror(rc));
    std::vector<std::string> out;
    for (addrinfo* a = res; a; a = a->ai_next) {
      std::string s = numericHost(a->ai_addr);
      if (!s.empty() && std::find(out.begin(), out.end(), s) == out.end()) out.push_back(s);
    }
    freeaddrinfo(res);
    return out;
  }

  Result<std::vector<MxRecord>> lookupMX(const std::string& name) override {
    auto a = query(name, DnsType::kMX);
    if (!a) return fail(a.error());
    std::vector<MxRecord> out;
    for (auto& r : *a) out.push_back({r.text, r.preference});
    // The lowest preference number comes first, as mail delivery tries them; the stable sort
    // leaves equal ones in the order of the reply.
    std::stable_sort(out.begin(), out.end(),
                     [](const MxRecord& x, const MxRecord& y) { return x.priority < y.priority; });
    return out;
  }
  Result<std::vector<std::string>> lookupNS(const std::string& name) override {
    return texts(name, DnsType::kNS);
  }
  Result<std::vector<std::string>> lookupTXT(const std::string& name) override {
    return texts(name, DnsType::kTXT);
  }

  // Tries the resolved addresses in turn until one accepts, then closes the connection and returns
  // the time spent. One deadline covers everything: with a timeout of 3000 ms, a lookup of 200 ms
  // and a first address refused after 300 ms, the second has 2500 ms left. The lookup itself is
  // not interrupted by the deadline.
  Result<std::chrono::milliseconds> tcpConnect(const std::string& host, uint16_t port,
                                               std::chrono::milliseconds timeout) override {
    using clock = std::chrono::steady_clock;
    // Brackets keep the colons of an IPv6 address apart from the port: "::1" and 443 give "dial
    // tcp [::1]:443".
    std::string where = "dial tcp " +
                        (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" +
                        std::to_string(port);
    auto start = clock::now();
    auto deadline = start + timeout;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* res = nullptr;
    int rc = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &res);
    if (rc != 0) return fail(where + ": lookup " + host + ": " + gai_strerror(rc));
    std::string lastErr = "no addresses";
    for (addrinfo* a = res; a; a = a->ai_next) {
      int fd = socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
      if (fd < 0) {
        lastErr = std::strerror(errno);
        continue;
      }
      int c = connect(fd, a->ai_addr, a->ai_addrlen);
      // On a non-blocking socket EINPROGRESS means the attempt is under way; any other error
      // settles this address and the loop moves on.
      if (c != 0 && errno != EINPROGRESS) {
        lastErr = std::string("connect: ") + std::strerror(errno);
        close(fd);
        continue;
      }
      if (c != 0) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - clock::now());
        pollfd p{fd, POLLOUT, 0};
        int pr = left.count() > 0 ? poll(&p, 1, int(left.count())) : 0;
        // The deadline is shared, so once it has run out there is no time for further addresses
        // and the whole call ends here.
        if (pr <= 0) {
          close(fd);
          freeaddrinfo(res);
          return fail(where + ": i/o timeout");
        }
        // The socket also becomes writable when the attempt fails, so SO_ERROR has to tell a
        // connection from a refusal.
        int soErr = 0;
        socklen_t len = sizeof soErr;
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &soErr, &len);
        if (soErr != 0) {
          lastErr = std::string("connect: ") + std::strerror(soErr);
          close(fd);
          continue;
        }
      }
      close(fd);
      freeaddrinfo(res);
      return std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - start);
    }
    freeaddrinfo(res);
    return fail(where + ": " + lastErr);
  }

 private:
  // Common path of the NS and TXT lookups, which need only the text of each answer, in reply
  // order. A failure keeps the message that query built.
  Result<std::vector<std::string>> texts(const std::string& name, DnsType type) {
    auto a = query(name, type);
    if (!a) return fail(a.error());
    std::vector<std::string> out;
    for (auto& r : *a) out.push_back(std::move(r.text));
    return out;
  }
};

}  // namespace

std::shared_ptr<Network> makeLinuxNetwork() { return std::make_shared<LinuxNetwork>(); }

}  // namespace tulvo::os
