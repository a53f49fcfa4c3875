#pragma once
// Records of the network, system, process, window, brightness and capture tools, as the page
// receives them. The tools that fill them live beside this header.
#include <cstdint>
#include <string>
#include <vector>

#include "core/record.hpp"

namespace tulvo {

/// getNetworkInfo: texts are empty when unknown.
struct NetworkInfo {
  std::vector<std::string> localIPs;
  std::string publicIP;
  std::string hostname;
  std::string location;  // "City, Country"
  std::string isp;
  bool operator==(const NetworkInfo&) const = default;
};
constexpr auto recordDef(const NetworkInfo*) {
  return record<NetworkInfo>(
      "NetworkInfo", field("localIPs", &NetworkInfo::localIPs),
      field("publicIP", &NetworkInfo::publicIP), field("hostname", &NetworkInfo::hostname),
      field("location", &NetworkInfo::location), field("isp", &NetworkInfo::isp));
}

/// runSpeedTest.
struct SpeedTestResult {
  double download = 0;  // Mbit/s, one decimal
  double upload = 0;    // Mbit/s, one decimal
  int ping = -1;        // whole milliseconds; -1 when the probe failed
  std::string status;   // "done" when returned
  std::string error;    // left out when empty
  bool operator==(const SpeedTestResult&) const = default;
};
constexpr auto recordDef(const SpeedTestResult*) {
  using R = SpeedTestResult;
  return record<R>("SpeedTestResult", field("download", &R::download), field("upload", &R::upload),
                   field("ping", &R::ping), field("status", &R::status),
                   field("error", &R::error, Presence::omitEmpty));
}

/// One drive of the system summary; sizes are formatted texts.
struct DiskInfo {
  std::string drive;
  std::string total;
  std::string free;
  std::string used;
  int usedPct = 0;
  bool operator==(const DiskInfo&) const = default;
};
constexpr auto recordDef(const DiskInfo*) {
  return record<DiskInfo>("DiskInfo", field("drive", &DiskInfo::drive),
                          field("total", &DiskInfo::total), field("free", &DiskInfo::free),
                          field("used", &DiskInfo::used), field("usedPct", &DiskInfo::usedPct));
}

/// getSystemInfoData: the system summary.
struct SysInfoResult {
  std::string hostname;
  std::string os;
  std::string arch;
  int cpus = 0;
  std::string memTotal;
  std::string memUsed;
  std::string memFree;
  int memPercent = 0;
  std::vector<DiskInfo> disks;
  bool operator==(const SysInfoResult&) const = default;
};
constexpr auto recordDef(const SysInfoResult*) {
  using R = SysInfoResult;
  return record<R>("SysInfoResult", field("hostname", &R::hostname), field("os", &R::os),
                   field("arch", &R::arch), field("cpus", &R::cpus),
                   field("memTotal", &R::memTotal), field("memUsed", &R::memUsed),
                   field("memFree", &R::memFree), field("memPercent", &R::memPercent),
                   field("disks", &R::disks));
}

/// One process row of getProcesses.
struct ProcessInfo {
  uint32_t pid = 0;
  std::string name;
  std::string memory;   // memRaw, formatted
  uint64_t memRaw = 0;  // working-set bytes; 0 when unreadable
  bool operator==(const ProcessInfo&) const = default;
};
constexpr auto recordDef(const ProcessInfo*) {
  return record<ProcessInfo>(
      "ProcessInfo", field("pid", &ProcessInfo::pid), field("name", &ProcessInfo::name),
      field("memory", &ProcessInfo::memory), field("memRaw", &ProcessInfo::memRaw));
}

/// One top-level window row of getActiveWindows.
struct WindowInfo {
  std::string title;
  int64_t hwnd = 0;
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const WindowInfo&) const = default;
};
constexpr auto recordDef(const WindowInfo*) {
  return record<WindowInfo>("WindowInfo", field("title", &WindowInfo::title),
                            field("hwnd", &WindowInfo::hwnd), field("x", &WindowInfo::x),
                            field("y", &WindowInfo::y), field("width", &WindowInfo::width),
                            field("height", &WindowInfo::height));
}

/// One controllable display of getMonitors; `index` is its number for setBrightness.
struct MonitorInfo {
  std::string name;
  int brightness = 0;
  int min = 0;
  int max = 0;
  int index = 0;
  bool operator==(const MonitorInfo&) const = default;
};
constexpr auto recordDef(const MonitorInfo*) {
  return record<MonitorInfo>("MonitorInfo", field("name", &MonitorInfo::name),
                             field("brightness", &MonitorInfo::brightness),
                             field("min", &MonitorInfo::min), field("max", &MonitorInfo::max),
                             field("index", &MonitorInfo::index));
}

/// captureScreen's answer for a saved full-screen capture (a failure is a Failure).
struct ScreenCapture {
  std::string path;
  int width = 0;
  int height = 0;
  bool operator==(const ScreenCapture&) const = default;
};
constexpr auto recordDef(const ScreenCapture*) {
  return record<ScreenCapture>("ScreenCapture", field("path", &ScreenCapture::path),
                               field("width", &ScreenCapture::width),
                               field("height", &ScreenCapture::height));
}

}  // namespace tulvo
