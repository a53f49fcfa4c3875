// Brightness on Windows: monitors over DDC/CI through the monitor-configuration API (dxva2), and
// when none answers, the built-in panel through the WMI brightness classes run in PowerShell.
// clang-format off: Windows headers must come in this order.
#include <windows.h>
#include <physicalmonitorenumerationapi.h>
#include <highlevelmonitorconfigurationapi.h>
// clang-format on

#include <algorithm>
#include <cctype>
#include <functional>
#include <optional>

#include "core/strutil.hpp"
#include "os/win32/win32_os.hpp"

namespace tulvo::os {
namespace {

// The callback's param carries the address of the caller's vector; returning TRUE keeps the
// enumeration going.
BOOL CALLBACK addMonitor(HMONITOR m, HDC, LPRECT, LPARAM param) {
  reinterpret_cast<std::vector<HMONITOR>*>(param)->push_back(m);
  return TRUE;
}

// EnumDisplayMonitors returns only after the last callback, so passing the address of a local is
// sound. The order of this list gives the display number i used in the monitor index.
std::vector<HMONITOR> enumMonitorHandles() {
  std::vector<HMONITOR> out;
  EnumDisplayMonitors(nullptr, nullptr, addMonitor, reinterpret_cast<LPARAM>(&out));
  return out;
}

// The physical monitors behind display i, released by the caller.
std::vector<PHYSICAL_MONITOR> physicalMonitors(HMONITOR m) {
  // The count sizes the array for the second call. A failure of either call gives an empty vector,
  // so callers simply loop over nothing.
  DWORD n = 0;
  if (!GetNumberOfPhysicalMonitorsFromHMONITOR(m, &n) || n == 0) return {};
  std::vector<PHYSICAL_MONITOR> out(n);
  if (!GetPhysicalMonitorsFromHMONITOR(m, n, out.data())) return {};
  return out;
}

// Clearing the vector keeps a second call from destroying the same handles again.
void release(std::vector<PHYSICAL_MONITOR>& pms) {
  for (auto& p : pms) DestroyPhysicalMonitor(p.hPhysicalMonitor);
  pms.clear();
}

// One physical monitor that answers over DDC/CI: display i's j-th is number j + 10 * i.
struct DdcMonitor {
  const PHYSICAL_MONITOR& monitor;
  size_t display = 0;
  int number = 0;
  DWORD min = 0, current = 0, max = 0;
};

// Visits every monitor that answers, until `visit` answers false; each is released after.
void forEachDdcMonitor(const std::function<bool(const DdcMonitor&)>& visit) {
  auto handles = enumMonitorHandles();
  for (size_t i = 0; i < handles.size(); ++i) {
    auto pms = physicalMonitors(handles[i]);
    bool goOn = true;
    for (size_t j = 0; j < pms.size() && goOn; ++j) {
      DdcMonitor m{pms[j], i, int(j + 10 * i)};
      if (GetMonitorBrightness(pms[j].hPhysicalMonitor, &m.min, &m.current, &m.max))
        goOn = visit(m);
    }
    release(pms);
    if (!goOn) return;
  }
}

class Win32Displays final : public Displays {
 public:
  explicit Win32Displays(std::shared_ptr<Spawn> spawn) : spawn_(std::move(spawn)) {}

  std::vector<MonitorBrightness> monitors() override {
    std::vector<MonitorBrightness> out;
    forEachDdcMonitor([&](const DdcMonitor& m) {
      const auto& text = m.monitor.szPhysicalMonitorDescription;
      std::wstring desc(text, wcsnlen(text, PHYSICAL_MONITOR_DESCRIPTION_SIZE));
      std::string name = desc.empty() ? strformat("Monitor %d", int(m.display + 1)) : narrow(desc);
      out.push_back({name, int(m.current), int(m.min), int(m.max), m.number});
      return true;
    });
    if (!out.empty()) return out;
    int laptop = laptopBrightness();
    if (laptop >= 0) out.push_back({"Built-in Display", laptop, 0, 100, 0});
    return out;
  }

  Status setBrightness(int index, int value) override {
    value = std::clamp(value, 0, 100);  // a percent, whoever calls
    // Only monitors that answer over DDC/CI count, as in the listing: a laptop's panel is a
    // physical monitor too, but one that only WMI drives.
    bool anyAnswered = false;
    std::optional<Status> set;
    forEachDdcMonitor([&](const DdcMonitor& m) {
      anyAnswered = true;
      if (m.number != index) return true;
      if (SetMonitorBrightness(m.monitor.hPhysicalMonitor, DWORD(value))) set = ok();
      else set = fail(win32Error("the monitor did not take the brightness", GetLastError()));
      return false;
    });
    if (set) return *set;
    std::string none = strformat("no display has the number %d", index);
    if (index != 0 || anyAnswered || !spawn_) return fail(none);
    auto ran = spawn_->run(
        {"PowerShell", "-NoProfile", "-Command",
         strformat("(Get-CimInstance -Namespace root/WMI -ClassName WmiMonitorBrightnessMethods)"
                   ".WmiSetBrightness(1,%d)",
                   value)});
    // The panel must show the new value: a PowerShell that runs and does nothing (or a machine
    // without the class) is not a display that was set.
    int now = laptopBrightness();
    if (now < 0) return fail(none);
    if (!ran) return fail("the built-in display did not take the brightness");
    if (now != value) return fail(strformat("the built-in display stayed at %d", now));
    return ok();
  }

 private:
  // The panel's current value; -1 when the command fails or prints nothing.
  int laptopBrightness() {
    // A null spawn_ is allowed and means that the panel cannot be read.
    if (!spawn_) return -1;
    auto r = spawn_->output({"PowerShell", "-NoProfile", "-Command",
                             "(Get-CimInstance -Namespace root/WMI -ClassName "
                             "WmiMonitorBrightness).CurrentBrightness"});
    if (!r || r->exitCode != 0) return -1;
    std::string t(trim(r->output));
    if (t.empty()) return -1;
    int v = 0;
    // Reads leading digits only, so of "70", a line break and "55" the result is 70. The bound on
    // v stops the loop before an int could overflow: v ends at 9,999,999 at most.
    for (size_t k = 0;
         k < t.size() && std::isdigit(static_cast<unsigned char>(t[k])) && v < 1'000'000; ++k)
      v = v * 10 + (t[k] - '0');
    return v;
  }

  std::shared_ptr<Spawn> spawn_;
};

}  // namespace

std::shared_ptr<Displays> makeWin32Displays(std::shared_ptr<Spawn> spawn) {
  return std::make_shared<Win32Displays>(std::move(spawn));
}

}  // namespace tulvo::os
