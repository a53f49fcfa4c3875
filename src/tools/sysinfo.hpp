#pragma once
// The system summary and disk usage, and the shared byte formatter.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/item.hpp"
#include "core/json.hpp"
#include "os/battery.hpp"
#include "os/drives.hpp"
#include "os/system_info.hpp"
#include "tools/system_records.hpp"

namespace tulvo {

/// "%.1f TB" / "%.1f GB" / "%.1f MB" above each step, "%d B" below 1024, else "%.0f KB".
std::string formatBytes(uint64_t bytes);
/// The same steps without the terabyte one (file sizes, working sets).
std::string formatSizeText(uint64_t bytes);
/// "[" + filled "█" + empty "░" + "]", filled = percent ÷ 100 × width truncated, capped at width.
std::string progressBar(int width, double percent);
/// "Windows 11 (Build 22631)" from the version numbers RtlGetVersion gives.
std::string windowsVersionText(unsigned major, unsigned build);
/// The processor architecture this program was built for ("amd64", "arm64", "386").
std::string buildArch();

/// A drive's row from its sizes; nothing when the total is 0.
std::optional<DiskInfo> diskInfoOf(const std::string& drive, const os::DiskSpace& space);

SysInfoResult getSystemInfoData(os::SystemInfo& sys, os::Drives& drives);
/// The summary as items: host, CPU, RAM, one per disk.
std::vector<Item> sysInfoItems(const SysInfoResult& s);
/// One bar row per drive, by the space free to this user.
std::vector<Item> getDiskUsage(os::SystemInfo& sys, os::Drives& drives);
/// The bar row of one drive; nothing when its total is 0.
std::optional<Item> diskUsageItem(const std::string& drive, const os::DiskSpace& space);

/// One row: "Battery: 87%" with whether it charges, "No battery" on a machine without one, or a
/// failure row when the level cannot be read (`battery` null: the system has no way to say).
std::vector<Item> batteryItems(os::Battery* battery);

}  // namespace tulvo
