#pragma once
// Display brightness for the brightness panel: one row per controllable display.
#include <string>
#include <vector>

#include "core/json.hpp"
#include "os/displays.hpp"
#include "tools/system_records.hpp"

namespace tulvo {

/// Every display answering a brightness query (listed afresh on each call).
std::vector<MonitorInfo> getMonitors(os::Displays& displays);
/// Sets the display with that index: true, or the display's error.
Result<bool> setBrightness(os::Displays& displays, int index, int value);

}  // namespace tulvo
