#pragma once
// Display brightness for the brightness panel: one row per controllable display.
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/method_table.hpp"
#include "os/displays.hpp"

namespace tulvo {

struct MonitorInfo {
  std::string name;
  int brightness = 0, min = 0, max = 100, index = 0;
  bool operator==(const MonitorInfo&) const = default;
};
void to_json(json& j, const MonitorInfo& m);

/// Every display answering a brightness query (listed afresh on each call).
std::vector<MonitorInfo> GetMonitors(os::Displays& displays);
/// Sets the display with that index; false when there is none or it refuses.
bool SetBrightness(os::Displays& displays, int index, int value);

template <>
struct TsName<MonitorInfo> {
  static std::string name() { return "MonitorInfo"; }
};

}  // namespace tulvo
