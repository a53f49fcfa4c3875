#pragma once
// The Wi-Fi radio: the software switch of the wireless adapters (what the system's own Wi-Fi
// button turns on and off).
//
// Threads: any thread; calls may block briefly on the system's wireless service.
// Absent: a machine without a wireless adapter answers "no Wi-Fi adapter"; without the system's
// wireless service or tool each call answers an error saying so. A null capability makes the
// Wi-Fi commands answer "Wi-Fi control is not available".
#include "core/result.hpp"

namespace tulvo::os {

class WifiRadio {
 public:
  virtual ~WifiRadio() = default;
  /// Whether the radio is on (on any adapter).
  virtual Result<bool> radioOn() = 0;
  /// Switches the radio of every adapter.
  virtual Status setRadio(bool on) = 0;
};

/// Switches the radio and reads it back; an error when it did not follow ("Wi-Fi is still on").
Status switchWifi(WifiRadio& radio, bool on);

}  // namespace tulvo::os
