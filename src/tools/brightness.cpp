/*
 * Turns each display that os::Displays reports into a MonitorInfo row and passes brightness
 * changes on by display index.
 */
#include "tools/brightness.hpp"

namespace tulvo {

std::vector<MonitorInfo> getMonitors(os::Displays& displays) {
  std::vector<MonitorInfo> out;
  for (auto& m : displays.monitors())
    out.push_back({std::move(m.name), m.brightness, m.min, m.max, m.index});
  return out;
}

bool setBrightness(os::Displays& displays, int index, int value) {
  return displays.setBrightness(index, value);
}

}  // namespace tulvo
