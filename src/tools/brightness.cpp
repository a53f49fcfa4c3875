#include "tools/brightness.hpp"

#include <algorithm>

namespace tulvo {

std::vector<MonitorInfo> getMonitors(os::Displays& displays) {
  std::vector<MonitorInfo> out;
  for (auto& m : displays.monitors())
    out.push_back({std::move(m.name), m.brightness, m.min, m.max, m.index});
  return out;
}

Result<bool> setBrightness(os::Displays& displays, int index, int value) {
  // Levels are percent; a value from the page never reaches a display outside 0-100.
  auto st = displays.setBrightness(index, std::clamp(value, 0, 100));
  if (!st) return fail(st.error());
  return true;
}

}  // namespace tulvo
