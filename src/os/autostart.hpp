#pragma once
// The login entry that starts Tulvo.
// Threads: start-up and the page call that saves the settings, so two calls may overlap; each
// call writes or removes the one entry on its own.
// Absent: enable()/disable() answer the error of the file system or registry that refused.
#include <string>

#include "core/result.hpp"

namespace tulvo::os {

class Autostart {
 public:
  virtual ~Autostart() = default;
  /// Registers `exePath` to start on login under the entry name "Tulvo".
  virtual Status enable(const std::string& exePath) = 0;
  /// Removes the entry; a missing entry is not an error.
  virtual Status disable() = 0;
  virtual bool isEnabled() = 0;
};

}  // namespace tulvo::os
