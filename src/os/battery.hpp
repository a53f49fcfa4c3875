#pragma once
// The battery's charge and whether it is charging, as the system reports it.
//
// Threads: any thread; each call is a fresh reading.
// Absent: a machine without a battery answers nullopt (a desktop on mains power: a true answer,
// not an error); a reading the system refuses is an error. A null capability: the battery query
// says the level cannot be read.
#include <optional>

#include "core/result.hpp"

namespace tulvo::os {

enum class BatteryCharge {
  kCharging,
  kDischarging,
  kFull,
  kNotCharging,  // plugged in but holding its level
  kUnknown,
};

struct BatteryReading {
  int percent = -1;  // 0..100; -1 when the system does not say
  BatteryCharge charge = BatteryCharge::kUnknown;
  std::optional<bool> onMains;  // the power line, when the system says
  bool operator==(const BatteryReading&) const = default;
};

class Battery {
 public:
  virtual ~Battery() = default;
  /// The machine's batteries as one (several are summed by their energy); nullopt: none.
  virtual Result<std::optional<BatteryReading>> read() = 0;
};

}  // namespace tulvo::os
