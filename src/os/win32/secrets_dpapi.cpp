// Data protection with the current user's DPAPI key: no description, entropy or prompt, flags 0.
// clang-format off: Windows headers must come in this order.
#include <windows.h>
#include <dpapi.h>
// clang-format on

#include "os/win32/win32_os.hpp"

namespace tulvo::os {
namespace {

class DpapiSecrets final : public Secrets {
 public:
  Result<std::string> protect(const std::string& plain) override { return call(plain, true); }
  Result<std::string> unprotect(const std::string& blob) override { return call(blob, false); }

 private:
  static Result<std::string> call(const std::string& in, bool protect) {
    DATA_BLOB input{DWORD(in.size()), reinterpret_cast<BYTE*>(const_cast<char*>(in.data()))};
    DATA_BLOB output{};
    BOOL good = protect
                    ? CryptProtectData(&input, nullptr, nullptr, nullptr, nullptr, 0, &output)
                    : CryptUnprotectData(&input, nullptr, nullptr, nullptr, nullptr, 0, &output);
    if (!good) {
      DWORD e = GetLastError();
      if (output.pbData) LocalFree(output.pbData);
      return fail(win32Error(protect ? "CryptProtectData" : "CryptUnprotectData", e));
    }
    std::string out(reinterpret_cast<const char*>(output.pbData), output.cbData);
    SecureZeroMemory(output.pbData, output.cbData);
    LocalFree(output.pbData);
    return out;
  }
};

}  // namespace

std::shared_ptr<Secrets> makeDpapiSecrets() { return std::make_shared<DpapiSecrets>(); }

}  // namespace tulvo::os
