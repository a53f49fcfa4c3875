#pragma once
// Display brightness: external monitors over DDC/CI and the built-in panel.
//
// Threads: any thread; calls run the brightness tools and wait for them, so the program makes them
// from its page-call workers, never under a lock.
//
// Absent: a null capability lists no monitors and sets nothing.
#include <string>
#include <vector>

#include "core/result.hpp"

namespace tulvo::os {

struct MonitorBrightness {
  std::string name;
  int brightness = 0;
  int min = 0;
  int max = 100;
  int index = 0;  // j + 10 × i: physical monitor j behind display monitor i; the built-in panel 0
};

class Displays {
 public:
  virtual ~Displays() = default;
  /// Every display that answers a brightness query; the built-in panel only when none does.
  virtual std::vector<MonitorBrightness> monitors() = 0;
  /// Sets the display with that index. An error when there is none ("no display has the number
  /// 5"), it refuses, or (the built-in panel) it does not read back the value asked for.
  virtual Status setBrightness(int index, int value) = 0;
};

}  // namespace tulvo::os
