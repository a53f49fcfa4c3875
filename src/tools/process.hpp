#pragma once
// The process list with working sets, its filter and order, and ending a process.
#include <cstdint>
#include <string>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"
#include "os/processes.hpp"
#include "tools/system_records.hpp"

namespace tulvo {

/// formatSize's steps for an unsigned count ("%d B", "%.0f KB", "%.1f MB", "%.1f GB").
std::string formatProcessMem(uint64_t bytes);
/// The snapshot in its order.
std::vector<ProcessInfo> getProcesses(os::Processes& procs);
/// Largest working set first.
void sortProcessesByMem(std::vector<ProcessInfo>& rows);
/// Rows whose name contains the query, case-insensitively, largest first.
std::vector<ProcessInfo> searchProcesses(const std::vector<ProcessInfo>& rows,
                                         const std::string& query);
/// Ends a process. PID 0, PID 1 and this process itself are refused: ending them takes the
/// session or the launcher down, never what the user meant.
Status killProcess(os::Processes& procs, uint32_t pid);

}  // namespace tulvo
