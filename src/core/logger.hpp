#pragma once
// tulvo.log in the data folder. One process-wide log; every module writes through writeLog.
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "core/strutil.hpp"

namespace tulvo {

class Clock;

/// Opens the log in `dataDir` (rotating a file over 2 MiB to tulvo.log.old) and writes the start
/// line. An unopenable file turns logging off for the run. Called once by start-up.
void initLogger(const std::filesystem::path& dataDir, const Clock& clock);
/// Writes the stop line and closes the log; later lines are dropped.
void closeLogger();
/// Appends "[date time.ms] LEVEL: message". Thread-safe; lines never interleave.
void writeLog(const char* level, const char* fmt, ...) TULVO_PRINTF(2, 3);
inline constexpr const char* kInfo = "INFO";
inline constexpr const char* kError = "ERROR";
inline constexpr const char* kPerf = "PERF";

/// The PERF line "<label> took <duration>", the duration rounded to the millisecond.
void logPerf(const std::string& label, std::chrono::nanoseconds d);
/// Starts timing now; the answered operation writes logPerf(label, elapsed) when called.
std::function<void()> measureTime(std::string label);

/// Formats a log line's time stamp: "2025-03-07 14:05:09.042" in local time.
std::string logTimestamp(std::chrono::system_clock::time_point t);

}  // namespace tulvo
