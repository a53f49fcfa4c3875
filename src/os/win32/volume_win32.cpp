// Volume on Windows: the endpoint volume of the default render device (the level the taskbar's
// slider shows, as a scalar 0..1) and its mute switch. Each call opens the device afresh, so a
// change of the default device is followed.
// clang-format off: Windows headers must come in this order.
#include <windows.h>
#include <mmdeviceapi.h>
#include <endpointvolume.h>
// clang-format on

#include <cmath>

#include "os/win32/com_util.hpp"
#include "os/win32/win32_os.hpp"

namespace tulvo::os {
namespace {

// CLSID_MMDeviceEnumerator.
constexpr GUID kDeviceEnumerator = {
    0xbcde0395, 0xe52f, 0x467c, {0x8e, 0x3d, 0xc4, 0x57, 0x92, 0x91, 0x69, 0x2e}};
// HRESULT_FROM_WIN32(ERROR_NOT_FOUND): no default device of that kind.
constexpr HRESULT kNotFound = HRESULT(0x80070490);

class EndpointVolume final : public Volume {
 public:
  Result<int> level() override {
    return withEndpoint<Result<int>>([](IAudioEndpointVolume* v) -> Result<int> {
      float scalar = 0;
      HRESULT hr = v->GetMasterVolumeLevelScalar(&scalar);
      if (FAILED(hr)) return fail(hresultError("reading the volume", hr));
      return int(std::lround(scalar * 100.0f));
    });
  }

  Status setLevel(int percent) override {
    return withEndpoint<Status>([percent](IAudioEndpointVolume* v) -> Status {
      HRESULT hr = v->SetMasterVolumeLevelScalar(float(percent) / 100.0f, nullptr);
      if (FAILED(hr)) return fail(hresultError("setting the volume", hr));
      return ok();
    });
  }

  Result<bool> muted() override {
    return withEndpoint<Result<bool>>([](IAudioEndpointVolume* v) -> Result<bool> {
      BOOL m = FALSE;
      HRESULT hr = v->GetMute(&m);
      if (FAILED(hr)) return fail(hresultError("reading the mute state", hr));
      return m != FALSE;
    });
  }

  Status setMuted(bool on) override {
    return withEndpoint<Status>([on](IAudioEndpointVolume* v) -> Status {
      HRESULT hr = v->SetMute(on ? TRUE : FALSE, nullptr);
      if (FAILED(hr)) return fail(hresultError("switching mute", hr));
      return ok();
    });
  }

 private:
  // Runs `use` on the default output device's volume control; R is the Result or Status it answers.
  template <class R, class F>
  static R withEndpoint(F&& use) {
    ComScope com;
    ComRef<IMMDeviceEnumerator> devices;
    HRESULT hr = CoCreateInstance(kDeviceEnumerator, nullptr, CLSCTX_ALL,
                                  __uuidof(IMMDeviceEnumerator), devices.putVoid());
    if (FAILED(hr)) return fail(hresultError("no sound service", hr));
    ComRef<IMMDevice> device;
    hr = devices->GetDefaultAudioEndpoint(eRender, eConsole, device.put());
    if (hr == kNotFound || (SUCCEEDED(hr) && !device)) return fail("no audio output device");
    if (FAILED(hr)) return fail(hresultError("no audio output device", hr));
    ComRef<IAudioEndpointVolume> volume;
    hr = device->Activate(__uuidof(IAudioEndpointVolume), CLSCTX_ALL, nullptr, volume.putVoid());
    if (FAILED(hr) || !volume)
      return fail(hresultError("the output device has no volume control", hr));
    return use(volume.get());
  }
};

}  // namespace

std::shared_ptr<Volume> makeWin32Volume() { return std::make_shared<EndpointVolume>(); }

}  // namespace tulvo::os
