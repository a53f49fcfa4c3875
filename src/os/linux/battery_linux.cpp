// The battery on Linux: the power-supply class of sysfs. Each supply of type "Battery" that is
// present adds its energy (or charge) to the total; a "Mains" or "USB" supply says whether the
// line is on.
#include <algorithm>
#include <cmath>
#include <system_error>

#include "core/fileutil.hpp"
#include "core/strutil.hpp"
#include "os/linux/linux_os.hpp"

namespace tulvo::os {
namespace {

namespace fs = std::filesystem;

std::string field(const fs::path& supply, const char* name) {
  auto text = readFile(supply / name);
  return text ? std::string(trim(*text)) : std::string();
}

std::optional<long long> number(const fs::path& supply, const char* name) {
  return parseIntegerStrict(field(supply, name));
}

class SysfsBattery final : public Battery {
 public:
  explicit SysfsBattery(fs::path root) : root_(std::move(root)) {}

  Result<std::optional<BatteryReading>> read() override {
    std::error_code ec;
    fs::directory_iterator it(root_, ec);
    if (ec) {
      // No power-supply class at all (a container, a desktop without ACPI): no battery.
      if (ec == std::errc::no_such_file_or_directory) return std::optional<BatteryReading>{};
      return fail("cannot read " + root_.string() + ": " + ec.message());
    }
    int batteries = 0, charging = 0, discharging = 0, full = 0;
    // Energy (µWh) and charge (µAh) are summed apart: a sum across both would mix units.
    long long energyNow = 0, energyFull = 0, chargeNow = 0, chargeFull = 0, capacitySum = 0;
    int energies = 0, charges = 0, capacities = 0;
    std::optional<bool> mains;
    for (const auto& entry : it) {
      const fs::path& p = entry.path();
      std::string type = field(p, "type");
      if (type == "Mains" || type == "USB") {
        if (auto online = number(p, "online")) mains = mains.value_or(false) || *online != 0;
        continue;
      }
      if (type != "Battery" || field(p, "scope") == "Device") continue;  // a mouse's battery
      if (auto present = number(p, "present"); present && *present == 0) continue;
      ++batteries;
      std::string status = field(p, "status");
      if (status == "Charging") ++charging;
      else if (status == "Discharging") ++discharging;
      else if (status == "Full") ++full;
      auto eNow = number(p, "energy_now"), eFull = number(p, "energy_full");
      auto cNow = number(p, "charge_now"), cFull = number(p, "charge_full");
      if (eNow && eFull && *eFull > 0) energyNow += *eNow, energyFull += *eFull, ++energies;
      if (cNow && cFull && *cFull > 0) chargeNow += *cNow, chargeFull += *cFull, ++charges;
      if (auto c = number(p, "capacity")) capacitySum += *c, ++capacities;
    }
    if (batteries == 0) return std::optional<BatteryReading>{};
    BatteryReading r;
    auto ratio = [](long long now, long long full) {
      return int(std::lround(100.0 * double(now) / double(full)));
    };
    if (energies == batteries) r.percent = ratio(energyNow, energyFull);
    else if (charges == batteries) r.percent = ratio(chargeNow, chargeFull);
    else if (capacities == batteries)
      r.percent = int(std::lround(double(capacitySum) / capacities));
    if (r.percent >= 0) r.percent = std::clamp(r.percent, 0, 100);
    if (charging > 0) r.charge = BatteryCharge::kCharging;
    else if (discharging > 0) r.charge = BatteryCharge::kDischarging;
    else if (full == batteries) r.charge = BatteryCharge::kFull;
    else if (mains.value_or(false)) r.charge = BatteryCharge::kNotCharging;
    r.onMains = mains;
    if (!r.onMains && r.charge == BatteryCharge::kDischarging) r.onMains = false;
    return std::optional<BatteryReading>{r};
  }

 private:
  fs::path root_;
};

}  // namespace

std::shared_ptr<Battery> makeSysfsBattery(std::filesystem::path root) {
  return std::make_shared<SysfsBattery>(std::move(root));
}

}  // namespace tulvo::os
