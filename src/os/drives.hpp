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
  /// The roots the file index starts from and offers: the drives on Windows; the home folder
  /// and the user's mounted volumes (/media/<user>/*, /run/media/<user>/*, /mnt/*) on Linux,
  /// where "/" would bury the user's files under the system's and other users'.
  virtual std::vector<Drive> indexRoots() { return systemDrives(); }
  /// Whether the file index takes hidden entries unless the user says otherwise: on Linux
  /// dot-names hold programs' state rather than the user's files.
  virtual bool indexHiddenByDefault() { return true; }
};

}  // namespace tulvo::os
