#pragma once
#include <chrono>
#include <string>

namespace tulvo {

/// Compact duration text: "12ms" below a second, "1.234s", "2m3.5s", "1h0m0s"; zero is "0s".
/// The value is rounded to the nearest millisecond first; sub-millisecond non-zero values print
/// "0s".
std::string formatDurationCompact(std::chrono::nanoseconds d);

/// Whole seconds for people: "45s", "2m 5s", "1h 30m" (seconds are dropped from an hour on).
std::string formatDuration(int64_t seconds);

}  // namespace tulvo
