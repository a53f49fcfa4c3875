// Focus Assist on Windows: the shell's quiet-hours profile, published as the notification state
// the shell itself listens to (0 off, 1 priority only). The stored quiet-hours setting is a
// private serialisation of the shell's; it is never written here, so it cannot be damaged.
#include <windows.h>

#include "os/win32/win32_os.hpp"

namespace tulvo::os {
namespace {

// The shell's "active quiet-hours profile changed" state name.
constexpr ULONG64 kQuietHoursProfile = 0x0D83063EA3BF1C75ull;

using UpdateWnfStateData = LONG(NTAPI*)(const ULONG64* stateName, const void* buffer, ULONG length,
                                        const void* typeId, const void* explicitScope,
                                        ULONG matchingStamp, ULONG checkStamp);

class WnfFocusAssist final : public FocusAssist {
 public:
  Status set(bool on) override {
    auto update = reinterpret_cast<UpdateWnfStateData>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "NtUpdateWnfStateData")));
    if (!update) return fail("Focus Assist cannot be switched on this system");
    DWORD profile = on ? 1 : 0;
    LONG status = update(&kQuietHoursProfile, &profile, sizeof profile, nullptr, nullptr, 0, 0);
    if (status != 0)
      return fail("Focus Assist cannot be switched on this system (status " +
                  std::to_string(status) + ")");
    return ok();
  }
};

}  // namespace

std::shared_ptr<FocusAssist> makeWin32FocusAssist() { return std::make_shared<WnfFocusAssist>(); }

}  // namespace tulvo::os
