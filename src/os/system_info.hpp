#pragma once
// What the system summary, the disk tools, the environment listing and the temp cleaner read
// from the machine.
//
// Threads: any thread.
//
// Absent: a null capability gives those tools nothing to read.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "core/result.hpp"

namespace tulvo::os {

struct MemoryStatus {
  uint64_t total = 0;      // physical memory, bytes
  uint64_t available = 0;  // available physical memory, bytes
  int loadPercent = 0;     // memory load as the system reports it
};

struct DiskSpace {
  uint64_t total = 0;
  uint64_t totalFree = 0;        // free bytes on the volume
  uint64_t freeForCaller = 0;    // free bytes this user may use
  // Free bytes kept for the superuser (Linux's reserved blocks; 0 on Windows): neither used nor
  // available, so shares are taken of total − reserved, as df does.
  uint64_t reserved = 0;
};

struct TempFolder {
  std::string label;  // "Windows Temp", "User Temp", "Prefetch"; "Temp files" on Linux
  std::string path;
};

class SystemInfo {
 public:
  virtual ~SystemInfo() = default;
  virtual std::string computerName() = 0;
  /// The system's name and version as shown in the summary.
  virtual std::string osVersion() = 0;
  /// Logical processors available to this process.
  virtual int logicalProcessors() = 0;
  virtual Result<MemoryStatus> memory() = 0;
  virtual Result<DiskSpace> diskSpace(const std::string& root) = 0;
  /// The process environment in its order, split at the first "=" (entries without one skipped).
  virtual std::vector<std::pair<std::string, std::string>> environment() = 0;
  /// The temporary folders the temp tool measures, in order.
  virtual std::vector<TempFolder> tempFolders() = 0;
};

}  // namespace tulvo::os
