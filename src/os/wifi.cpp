#include "os/wifi.hpp"

namespace tulvo::os {

Status switchWifi(WifiRadio& radio, bool on) {
  if (auto s = radio.setRadio(on); !s) return s;
  auto now = radio.radioOn();
  if (!now) return fail("the Wi-Fi state could not be read back: " + now.error());
  if (*now != on) return fail(on ? "Wi-Fi is still off" : "Wi-Fi is still on");
  return ok();
}

}  // namespace tulvo::os
