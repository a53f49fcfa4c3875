// System summary on Linux: uname/os-release, the CPU affinity mask, /proc/meminfo, statvfs,
// environ.
#include <sched.h>
#include <sys/statvfs.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "core/fileutil.hpp"
#include "os/linux/linux_os.hpp"
#include "os/linux/proc_text.hpp"

extern char** environ;

namespace tulvo::os {

namespace {

class LinuxSystemInfo final : public SystemInfo {
 public:
  std::string computerName() override {
    char buf[256] = {0};
    if (gethostname(buf, sizeof buf - 1) != 0) return "";
    return buf;
  }

  std::string osVersion() override {
    std::string name = linuxtext::osReleasePrettyName(readFileOrEmpty("/etc/os-release"));
    if (name.empty()) name = linuxtext::osReleasePrettyName(readFileOrEmpty("/usr/lib/os-release"));
    if (name.empty()) name = "Linux";
    utsname u{};
    if (uname(&u) == 0) name += std::string(" (Kernel ") + u.release + ")";
    return name;
  }

  int logicalProcessors() override {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) return CPU_COUNT(&set);
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? int(n) : 1;
  }

  Result<MemoryStatus> memory() override {
    auto m = linuxtext::parseMeminfo(readFileOrEmpty("/proc/meminfo"));
    if (!m) return fail("cannot read /proc/meminfo");
    return *m;
  }

  Result<DiskSpace> diskSpace(const std::string& root) override {
    struct statvfs v{};
    if (statvfs(root.c_str(), &v) != 0) return fail(root + ": " + std::strerror(errno));
    uint64_t unit = v.f_frsize ? v.f_frsize : v.f_bsize;
    uint64_t bfree = uint64_t(v.f_bfree) * unit, bavail = uint64_t(v.f_bavail) * unit;
    return DiskSpace{uint64_t(v.f_blocks) * unit, bfree, bavail,
                     bfree > bavail ? bfree - bavail : 0};
  }

  std::vector<std::pair<std::string, std::string>> environment() override {
    std::vector<std::pair<std::string, std::string>> out;
    for (char** e = environ; e && *e; ++e) {
      const char* eq = std::strchr(*e, '=');
      if (!eq) continue;
      out.emplace_back(std::string(*e, size_t(eq - *e)), std::string(eq + 1));
    }
    return out;
  }

  std::vector<TempFolder> tempFolders() override {
    std::error_code ec;
    std::filesystem::path t = std::filesystem::temp_directory_path(ec);
    // The system's temporary folder and the one that survives reboots; Linux has no prefetch.
    return {{"Temp files", ec ? std::string("/tmp") : t.string()}, {"User Temp", "/var/tmp"}};
  }
};

}  // namespace

std::shared_ptr<SystemInfo> makeLinuxSystemInfo() { return std::make_shared<LinuxSystemInfo>(); }

}  // namespace tulvo::os
