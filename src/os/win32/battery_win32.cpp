// The battery on Windows: GetSystemPowerStatus (one summary of all batteries).
#include <windows.h>

#include "os/win32/win32_os.hpp"

namespace tulvo::os {
namespace {

class Win32Battery final : public Battery {
 public:
  Result<std::optional<BatteryReading>> read() override {
    SYSTEM_POWER_STATUS s{};
    if (!GetSystemPowerStatus(&s))
      return fail("GetSystemPowerStatus: " + std::to_string(GetLastError()));
    return readingOf(s.ACLineStatus, s.BatteryFlag, s.BatteryLifePercent);
  }
};

}  // namespace

std::optional<BatteryReading> readingOf(uint8_t acLine, uint8_t flag, uint8_t percent) {
  // 128: no system battery; 255: the status is unknown (as for a desktop under some drivers).
  if (flag != 255 && (flag & 128)) return std::nullopt;
  BatteryReading r;
  if (percent <= 100) r.percent = percent;
  if (acLine == 0 || acLine == 1) r.onMains = acLine == 1;
  if (flag != 255 && (flag & 8)) r.charge = BatteryCharge::kCharging;
  else if (acLine == 0) r.charge = BatteryCharge::kDischarging;
  else if (acLine == 1 && r.percent == 100) r.charge = BatteryCharge::kFull;
  else if (acLine == 1 && flag != 255) r.charge = BatteryCharge::kNotCharging;
  if (flag == 255 && r.percent < 0 && !r.onMains.has_value()) return std::nullopt;  // nothing known
  return r;
}

std::shared_ptr<Battery> makeWin32Battery() { return std::make_shared<Win32Battery>(); }

}  // namespace tulvo::os
