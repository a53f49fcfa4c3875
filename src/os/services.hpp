#pragma once
// The system's services (Windows services; systemd units on Linux).
//
// Threads: any thread; calls run the system's service tool and wait for it.
//
// Absent: a null capability lists no services.
#include <string>
#include <vector>

#include "core/result.hpp"

namespace tulvo::os {

struct ServiceEntry {
  std::string name;         // the service (unit) name
  std::string displayName;  // its description
  std::string status;       // "Running", "Stopped", ...
};

class Services {
 public:
  virtual ~Services() = default;
  /// Services whose name or display name contains `text` (case-insensitive), at most `limit`, in
  /// the order the system lists them. The text is only ever a pattern, never a command.
  virtual Result<std::vector<ServiceEntry>> search(const std::string& text, size_t limit) = 0;
};

}  // namespace tulvo::os
