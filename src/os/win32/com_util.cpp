#include "os/win32/com_util.hpp"

// clang-format off: Windows headers must come in this order.
#include <windows.h>
#include <objbase.h>
// clang-format on

#include "core/strutil.hpp"
#include "os/win32/win32_os.hpp"

namespace tulvo::os {

ComScope::ComScope() {
  HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  joined_ = SUCCEEDED(hr);  // RPC_E_CHANGED_MODE: the thread stays in its own apartment
}

ComScope::~ComScope() {
  if (joined_) CoUninitialize();
}

std::string hresultError(const std::string& what, long hr) {
  std::string msg = win32Message(static_cast<unsigned long>(hr));
  if (msg == "error") msg = "failed";
  return what + ": " + msg + strformat(" (0x%08lX)", static_cast<unsigned long>(hr));
}

}  // namespace tulvo::os
