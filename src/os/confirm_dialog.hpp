#pragma once
// An OK/Cancel question to the user, shown by the system itself (no owner window).
//
// Threads: any thread; the call blocks until the user answers.
// Absent (null): the launcher asks through its command table's dialog program instead.
#include <string>

namespace tulvo::os {

class ConfirmDialog {
 public:
  virtual ~ConfirmDialog() = default;
  /// True only when the user chose OK.
  virtual bool confirm(const std::string& message) = 0;
};

}  // namespace tulvo::os
