#pragma once
#include <chrono>
#include <string>

namespace tulvo {

/// Compact duration text: "12ms" below a second, "1.234s", "2m3.5s", "1h0m0s"; zero is "0s".
/// The value is rounded to the nearest millisecond first; sub-millisecond non-zero values print "0s".
std::string formatDurationCompact(std::chrono::nanoseconds d);

}  // namespace tulvo
