#include "tools/sysinfo.hpp"

#include "core/i18n.hpp"
#include "core/strutil.hpp"
#include "core/user_error.hpp"

namespace tulvo {

using i18n::Text;
using i18n::tx;

std::string formatBytes(uint64_t b) {
  if (b > 1'099'511'627'775ull) return strformat("%.1f TB", double(b) / double(1ull << 40));
  return formatSizeText(b);
}

std::string formatSizeText(uint64_t b) {
  if (b > 1'073'741'823ull) return strformat("%.1f GB", double(b) / double(1ull << 30));
  if (b > 1'048'575ull) return strformat("%.1f MB", double(b) / double(1ull << 20));
  if (b < 1024) return strformat("%llu B", (unsigned long long)b);
  return strformat("%.0f KB", double(b) / 1024.0);
}

std::string progressBar(int width, double percent) {
  if (width < 0) width = 0;
  double f = percent / 100.0 * width;
  int filled = f <= 0 ? 0 : f >= width ? width : int(f);
  std::string out = "[";
  for (int i = 0; i < filled; ++i) out += "█";
  for (int i = filled; i < width; ++i) out += "░";
  return out + "]";
}

std::string windowsVersionText(unsigned major, unsigned build) {
  const char* name = major == 10 ? (build >= 22000 ? "Windows 11" : "Windows 10") : "Windows";
  return strformat("%s (Build %u)", name, build);
}

std::string buildArch() {
#if defined(__x86_64__) || defined(_M_X64)
  return "amd64";
#elif defined(__aarch64__) || defined(_M_ARM64)
  return "arm64";
#elif defined(__i386__) || defined(_M_IX86)
  return "386";
#else
  return "unknown";
#endif
}

std::optional<DiskInfo> diskInfoOf(const std::string& drive, const os::DiskSpace& s) {
  if (s.total == 0) return std::nullopt;
  uint64_t free = std::min(s.totalFree, s.total);
  uint64_t used = s.total - free;
  uint64_t reserved = std::min(s.reserved, free);
  uint64_t usable = s.total - reserved;
  return DiskInfo{drive, formatBytes(s.total), formatBytes(free - reserved), formatBytes(used),
                  int(double(used) / double(usable) * 100.0)};
}

SysInfoResult getSystemInfoData(os::SystemInfo& sys, os::Drives& drives) {
  SysInfoResult r;
  r.hostname = sys.computerName();
  r.os = sys.osVersion();
  r.arch = buildArch();
  r.cpus = sys.logicalProcessors();
  if (auto m = sys.memory()) {
    uint64_t avail = std::min(m->available, m->total);
    r.memTotal = formatBytes(m->total);
    r.memUsed = formatBytes(m->total - avail);
    r.memFree = formatBytes(avail);
    r.memPercent = m->loadPercent;
  } else {
    r.memTotal = r.memUsed = r.memFree = formatBytes(0);
  }
  for (const auto& d : drives.systemDrives())
    if (auto space = sys.diskSpace(d.root))
      if (auto info = diskInfoOf(d.root, *space)) r.disks.push_back(*info);
  return r;
}

std::vector<Item> sysInfoItems(const SysInfoResult& s) {
  auto item = [](std::string name, std::string desc, const char* icon) {
    return makeItem(std::move(name), std::move(desc), icon, "sysinfo");
  };
  std::vector<Item> out;
  out.push_back(item(s.hostname, s.os + " • " + s.arch, "system"));
  out.push_back(item(tx(Text::cpuCores, {{"n", std::to_string(s.cpus)}}),
                     tx(Text::logicalProcessors, {{"n", std::to_string(s.cpus)}}), "cpu"));
  out.push_back(item(
      tx(Text::ramUsed, {{"pct", std::to_string(s.memPercent)}}),
      tx(Text::usedTotalFree, {{"used", s.memUsed}, {"total", s.memTotal}, {"free", s.memFree}}),
      "memory"));
  for (const auto& d : s.disks)
    out.push_back(item(
        tx(Text::diskUsed, {{"drive", d.drive}, {"pct", std::to_string(d.usedPct)}}),
        tx(Text::usedTotalFree, {{"used", d.used}, {"total", d.total}, {"free", d.free}}), "disk"));
  return out;
}

std::optional<Item> diskUsageItem(const std::string& drive, const os::DiskSpace& s) {
  if (s.total == 0) return std::nullopt;
  uint64_t free = std::min(s.freeForCaller, s.total);
  uint64_t reserved = std::min(s.reserved, s.total - free);
  uint64_t used = s.total - free - reserved;
  double pct = double(used) / double(s.total - reserved) * 100.0;
  // A drive letter shows as "C:"; a mount point keeps its whole path.
  std::string label = drive.size() >= 2 && drive[1] == ':' ? drive.substr(0, 2) : drive;
  return Item{strformat("%s %s  %s / %s", label.c_str(), progressBar(15, pct).c_str(),
                        formatSizeText(used).c_str(), formatSizeText(s.total).c_str()),
              tx(Text::usedFree, {{"pct", strformat("%.1f", pct)}, {"free", formatSizeText(free)}}),
              "",
              "💾",
              "sysinfo",
              "",
              ""};
}

std::vector<Item> getDiskUsage(os::SystemInfo& sys, os::Drives& drives) {
  std::vector<Item> out;
  for (const auto& d : drives.systemDrives())
    if (auto space = sys.diskSpace(d.root))
      if (auto it = diskUsageItem(d.root, *space)) out.push_back(*it);
  return out;
}

std::vector<Item> batteryItems(os::Battery* battery) {
  auto row = [](std::string name, std::string desc, const char* icon) {
    return std::vector<Item>{makeItem(std::move(name), std::move(desc), icon, "sysinfo")};
  };
  if (!battery) return row(tx(Text::batteryUnavailable), tx(Text::batteryNotReported), "❌");
  auto r = battery->read();
  if (!r) return row(tx(Text::batteryUnavailable), userFailure("battery", r.error()), "❌");
  if (!*r) {
    std::vector<Item> none = row(tx(Text::noBattery), tx(Text::mainsPower), "🔌");
    none[0].category = "notice";  // a true answer, but nothing to copy
    return none;
  }
  const os::BatteryReading& b = **r;
  std::string state;
  switch (b.charge) {
    case os::BatteryCharge::kCharging: state = tx(Text::charging); break;
    case os::BatteryCharge::kDischarging: state = tx(Text::onBattery); break;
    case os::BatteryCharge::kFull: state = tx(Text::fullyCharged); break;
    case os::BatteryCharge::kNotCharging: state = tx(Text::pluggedNotCharging); break;
    case os::BatteryCharge::kUnknown:
      state =
          b.onMains ? tx(*b.onMains ? Text::pluggedIn : Text::onBattery) : tx(Text::stateUnknown);
      break;
  }
  if (b.charge == os::BatteryCharge::kCharging && b.onMains == false) state += " (USB)";
  std::string name = b.percent >= 0 ? tx(Text::batteryLevel, {{"pct", std::to_string(b.percent)}})
                                    : tx(Text::battery);
  const char* icon = b.charge == os::BatteryCharge::kCharging ? "⚡"
                     : b.percent >= 0 && b.percent < 20       ? "🪫"
                                                              : "🔋";
  std::vector<Item> out = row(name, state, icon);
  out[0].path = name;  // the row's value, for copying
  return out;
}

}  // namespace tulvo
