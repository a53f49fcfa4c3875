#pragma once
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
