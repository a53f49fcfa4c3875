// Wi-Fi on Windows: the software radio state of every wireless interface, through the WLAN
// service (the same switch as the taskbar's Wi-Fi button), read back after each change.
// clang-format off: Windows headers must come in this order.
#include <windows.h>
#include <wlanapi.h>
// clang-format on

#include <algorithm>
#include <vector>

#include "os/win32/win32_os.hpp"

namespace tulvo::os {
namespace {

// One client handle of the WLAN service for the length of a call.
class WlanClient {
 public:
  WlanClient() {
    DWORD negotiated = 0;
    error_ = WlanOpenHandle(2, nullptr, &negotiated, &h_);
  }
  ~WlanClient() {
    if (error_ == ERROR_SUCCESS) WlanCloseHandle(h_, nullptr);
  }
  WlanClient(const WlanClient&) = delete;
  WlanClient& operator=(const WlanClient&) = delete;

  // The interfaces' GUIDs; an error names what is missing.
  Result<std::vector<GUID>> interfaces() {
    if (error_ == ERROR_SERVICE_NOT_ACTIVE || error_ == RPC_S_SERVER_UNAVAILABLE)
      return fail("the WLAN service is not running");
    if (error_ != ERROR_SUCCESS) return fail(win32Error("the WLAN service", error_));
    WLAN_INTERFACE_INFO_LIST* list = nullptr;
    DWORD e = WlanEnumInterfaces(h_, nullptr, &list);
    if (e != ERROR_SUCCESS) return fail(win32Error("listing the Wi-Fi adapters", e));
    std::vector<GUID> out;
    for (DWORD i = 0; i < list->dwNumberOfItems; ++i)
      out.push_back(list->InterfaceInfo[i].InterfaceGuid);
    WlanFreeMemory(list);
    if (out.empty()) return fail("no Wi-Fi adapter");
    return out;
  }

  // The radio state of each PHY of the interface.
  Result<std::vector<WLAN_PHY_RADIO_STATE>> radio(const GUID& itf) {
    DWORD size = 0;
    void* data = nullptr;
    DWORD e =
        WlanQueryInterface(h_, &itf, wlan_intf_opcode_radio_state, nullptr, &size, &data, nullptr);
    if (e != ERROR_SUCCESS) return fail(win32Error("reading the Wi-Fi radio", e));
    std::vector<WLAN_PHY_RADIO_STATE> out;
    if (data && size >= sizeof(DWORD)) {
      auto* state = static_cast<WLAN_RADIO_STATE*>(data);
      DWORD n = std::min<DWORD>(state->dwNumberOfPhys, WLAN_MAX_PHY_INDEX);
      out.assign(state->PhyRadioState, state->PhyRadioState + n);
    }
    if (data) WlanFreeMemory(data);
    return out;
  }

  DWORD setSoftwareRadio(const GUID& itf, DWORD phy, bool on) {
    WLAN_PHY_RADIO_STATE st{};
    st.dwPhyIndex = phy;
    st.dot11SoftwareRadioState = on ? dot11_radio_state_on : dot11_radio_state_off;
    st.dot11HardwareRadioState = st.dot11SoftwareRadioState;  // ignored by the service
    return WlanSetInterface(h_, &itf, wlan_intf_opcode_radio_state, sizeof st, &st, nullptr);
  }

 private:
  HANDLE h_ = nullptr;
  DWORD error_ = ERROR_SUCCESS;
};

bool phyOn(const WLAN_PHY_RADIO_STATE& s) {
  return s.dot11SoftwareRadioState == dot11_radio_state_on &&
         s.dot11HardwareRadioState == dot11_radio_state_on;
}

class WlanWifi final : public WifiRadio {
 public:
  Result<bool> radioOn() override {
    WlanClient c;
    auto itfs = c.interfaces();
    if (!itfs) return fail(itfs.error());
    for (const auto& itf : *itfs) {
      auto phys = c.radio(itf);
      if (!phys) return fail(phys.error());
      for (const auto& s : *phys)
        if (phyOn(s)) return true;
    }
    return false;
  }

  Status setRadio(bool on) override {
    WlanClient c;
    auto itfs = c.interfaces();
    if (!itfs) return fail(itfs.error());
    bool anyPhy = false, hardwareOff = true;
    for (const auto& itf : *itfs) {
      auto phys = c.radio(itf);
      if (!phys) return fail(phys.error());
      for (const auto& s : *phys) {
        anyPhy = true;
        if (s.dot11HardwareRadioState == dot11_radio_state_on) hardwareOff = false;
        DWORD e = c.setSoftwareRadio(itf, s.dwPhyIndex, on);
        if (e == ERROR_ACCESS_DENIED)
          return fail("Windows refused to switch the Wi-Fi radio (access denied)");
        if (e != ERROR_SUCCESS) return fail(win32Error("switching the Wi-Fi radio", e));
      }
    }
    if (!anyPhy) return fail("the Wi-Fi adapter reports no radio");
    if (on && hardwareOff) return fail("Wi-Fi is switched off at the adapter's hardware switch");
    return ok();
  }
};

}  // namespace

std::shared_ptr<WifiRadio> makeWlanWifi() { return std::make_shared<WlanWifi>(); }

}  // namespace tulvo::os
