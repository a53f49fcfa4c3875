#include "tools/brightness.hpp"

namespace tulvo {

std::vector<MonitorInfo> getMonitors(os::Displays& displays) {
  std::vector<MonitorInfo> out;
  for (auto& m : displays.monitors())
    out.push_back({std::move(m.name), m.brightness, m.min, m.max, m.index});
  return out;
}

Result<bool> setBrightness(os::Displays& displays, int index, int value) {
  auto st = displays.setBrightness(index, value);
  if (!st) return fail(st.error());
  return true;
}

}  // namespace tulvo
