#pragma once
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
