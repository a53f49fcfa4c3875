#pragma once
// Focus Assist (Do Not Disturb) for the current user: notifications held back while it is on.
//
// Threads: any thread.
// Absent (null): the launcher switches it through its command table's program instead. Where the
// system offers no switch, set() answers an error saying so.
#include "core/result.hpp"

namespace tulvo::os {

class FocusAssist {
 public:
  virtual ~FocusAssist() = default;
  /// On lets priority notifications through only; off shows them all again.
  virtual Status set(bool on) = 0;
};

}  // namespace tulvo::os
