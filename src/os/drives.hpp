#pragma once
// The drives the file index walks by default.
// Threads: any thread; thread-safe (reads the mount table on each call).
// Absent: a machine whose mount table cannot be read answers no drives.
#include <string>
#include <vector>

namespace tulvo::os {

struct Drive {
  std::string root;   // "C:\" on Windows; a mount point such as "/" or "/mnt/data" elsewhere
  std::string label;  // volume label, trimmed; empty when none
};

class Drives {
 public:
  virtual ~Drives() = default;
  /// Local fixed disks and network file systems, in a stable order (root first on Linux).
  virtual std::vector<Drive> systemDrives() = 0;
};

}  // namespace tulvo::os
