// Processes on Linux: /proc/<pid>/{comm,cmdline,statm}; ending one with SIGTERM, then SIGKILL.
#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <cerrno>
#include <climits>
#include <cstring>
#include <set>
#include <sstream>

#include "core/fileutil.hpp"
#include "core/strutil.hpp"
#include "os/linux/linux_os.hpp"

namespace tulvo::os {

namespace {

// comm is cut at 15 bytes; the executable's own name is taken from argv[0] when it extends it.
std::string processName(const std::string& dir) {
  std::string comm(trim(readFileOrEmpty(dir + "/comm")));
  if (comm.size() < 15) return comm;
  std::string cmd = readFileOrEmpty(dir + "/cmdline");
  std::string argv0 = cmd.substr(0, cmd.find('\0'));
  std::string base = argv0.substr(argv0.find_last_of('/') + 1);
  return base.starts_with(comm) ? base : comm;
}

#ifndef SYS_pidfd_open
#define SYS_pidfd_open 434
#endif
#ifndef SYS_pidfd_send_signal
#define SYS_pidfd_send_signal 424
#endif

// A zombie has ended: only its parent's wait is left.
bool gone(pid_t pid) {
  if (::kill(pid, 0) != 0) return errno == ESRCH;
  std::string stat = readFileOrEmpty("/proc/" + std::to_string(pid) + "/stat");
  size_t close = stat.rfind(')');
  return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z';
}

// Waits up to `ms` for the process to end: on its pidfd where the kernel has them, else by
// looking again every 20 ms.
bool waitGone(int pidfd, pid_t pid, int ms) {
  if (pidfd >= 0) {
    pollfd p{pidfd, POLLIN, 0};
    int r;
    do r = ::poll(&p, 1, ms);
    while (r < 0 && errno == EINTR);
    return r > 0 || gone(pid);
  }
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!gone(pid)) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

class LinuxProcesses final : public Processes {
  static constexpr int kTermGraceMs = 2000;
  static constexpr int kKillWaitMs = 2000;

 public:
  std::vector<ProcessEntry> list() override {
    std::vector<ProcessEntry> out;
    DIR* proc = opendir("/proc");
    if (!proc) return out;
    long page = sysconf(_SC_PAGESIZE);
    while (dirent* d = readdir(proc)) {
      char* end = nullptr;
      unsigned long pid = std::strtoul(d->d_name, &end, 10);
      if (*end || pid == 0 || pid > UINT32_MAX) continue;
      std::string dir = std::string("/proc/") + d->d_name;
      std::string name = processName(dir);
      if (name.empty()) continue;  // gone meanwhile
      uint64_t rss = 0;
      std::istringstream statm(readFileOrEmpty(dir + "/statm"));
      uint64_t size = 0;
      if (statm >> size >> rss) rss *= uint64_t(page);
      else rss = 0;
      out.push_back({uint32_t(pid), std::move(name), rss});
    }
    closedir(proc);
    return out;
  }

  Status terminate(uint32_t pid) override {
    // kill() reads 0 as "my process group" and -1 as "every process I may signal": only a
    // positive pid names one process.
    if (pid == 0 || pid > uint32_t(INT_MAX))
      return fail(strformat("cannot open process %u: invalid process id", pid));
    // A pidfd names this process for good: the signals below cannot reach a later one that
    // reuses the number.
    int pidfd = int(::syscall(SYS_pidfd_open, pid_t(pid), 0));
    if (pidfd < 0 && errno == ESRCH)
      return fail(strformat("cannot open process %u: %s", pid, std::strerror(ESRCH)));
    auto signal = [&](int sig) {
      if (pidfd >= 0) return int(::syscall(SYS_pidfd_send_signal, pidfd, sig, nullptr, 0));
      return ::kill(pid_t(pid), sig);
    };
    Status result = ok();
    if (signal(SIGTERM) != 0) {
      result = fail(strformat("cannot terminate process %u: %s", pid, std::strerror(errno)));
    } else if (!waitGone(pidfd, pid_t(pid), kTermGraceMs)) {
      // It ignored or outlived the polite request.
      if (signal(SIGKILL) != 0 && errno != ESRCH)
        result = fail(strformat("cannot end process %u: %s", pid, std::strerror(errno)));
      else if (!waitGone(pidfd, pid_t(pid), kKillWaitMs))
        result = fail(strformat("cannot end process %u: still running after SIGKILL", pid));
    }
    if (pidfd >= 0) ::close(pidfd);
    return result;
  }

  uint32_t selfPid() override { return uint32_t(getpid()); }

  std::function<bool(const std::string&)> openFileTest() override {
    // Linux removes open files without complaint, so the cleaner asks first: every descriptor
    // of every process this user can see, by device and inode.
    auto open = std::make_shared<std::set<std::pair<dev_t, ino_t>>>();
    if (DIR* proc = opendir("/proc")) {
      while (dirent* d = readdir(proc)) {
        char* end = nullptr;
        std::strtoul(d->d_name, &end, 10);
        if (*end || d->d_name[0] == '.') continue;
        std::string fdDir = std::string("/proc/") + d->d_name + "/fd";
        DIR* fds = opendir(fdDir.c_str());
        if (!fds) continue;
        while (dirent* f = readdir(fds)) {
          if (f->d_name[0] == '.') continue;
          struct stat st{};
          if (fstatat(dirfd(fds), f->d_name, &st, 0) == 0 && S_ISREG(st.st_mode))
            open->emplace(st.st_dev, st.st_ino);
        }
        closedir(fds);
      }
      closedir(proc);
    }
    return [open](const std::string& path) {
      struct stat st{};
      return lstat(path.c_str(), &st) == 0 && open->count({st.st_dev, st.st_ino}) > 0;
    };
  }
};

}  // namespace

std::shared_ptr<Processes> makeLinuxProcesses() { return std::make_shared<LinuxProcesses>(); }

}  // namespace tulvo::os
