#pragma once
// Running processes: a snapshot with working sets, and ending one.
//
// Threads: any thread; every call reads a fresh snapshot.
//
// Absent: without this capability the process tools answer "process tools unavailable".
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "core/result.hpp"

namespace tulvo::os {

struct ProcessEntry {
  uint32_t pid = 0;
  std::string name;         // executable file name
  uint64_t workingSet = 0;  // resident bytes; 0 when they cannot be read
};

class Processes {
 public:
  virtual ~Processes() = default;
  /// Every process of the snapshot, in its order; empty when no snapshot can be taken.
  virtual std::vector<ProcessEntry> list() = 0;
  /// Ends the process and answers only once it is gone (Linux: SIGTERM, up to 2 s, then
  /// SIGKILL; Windows: TerminateProcess, then its handle signalled). Blocks up to about 4 s.
  /// Errors: "cannot open process %d: <cause>" when it cannot be reached, "cannot terminate
  /// process %d: <cause>" when the system refuses, "cannot end process %d: <cause>" when it
  /// still runs after that.
  virtual Status terminate(uint32_t pid) = 0;
  /// This process's id.
  virtual uint32_t selfPid() = 0;
  /// A test of whether a file is held open by some process, from one snapshot of the open files
  /// taken now. Where the system refuses to remove open files itself, it may answer false always.
  virtual std::function<bool(const std::string& path)> openFileTest() = 0;
};

}  // namespace tulvo::os
