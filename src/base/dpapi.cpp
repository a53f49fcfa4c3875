/*
 * Turns secrets into prefixed text that can sit in a JSON string and back again, leaving the
 * protection itself to os::Secrets.
 */
#include "base/dpapi.hpp"

#include "core/strutil.hpp"

namespace tulvo {

Result<std::string> dpapiEncrypt(os::Secrets& secrets, const std::string& bytes) {
  return secrets.protect(bytes);
}

Result<std::string> dpapiDecrypt(os::Secrets& secrets, const std::string& bytes) {
  return secrets.unprotect(bytes);
}

Result<std::string> protectValue(os::Secrets& secrets, const std::string& plain) {
  auto blob = dpapiEncrypt(secrets, plain);
  if (!blob) return fail(blob.error());
  return std::string(kProtectedPrefix) + base64Encode(*blob);
}

Result<std::string> unprotectValue(os::Secrets& secrets, const std::string& text) {
  // The prefix is tested first because the decoding step skips a fixed 6 characters, the length of
  // "dpapi:"; "dpapi:QUJD" hands "QUJD" to the decoder.
  if (!startsWith(text, kProtectedPrefix)) return fail("not a protected value");
  std::string blob;
  if (!base64Decode(std::string_view(text).substr(6), blob)) return fail("invalid base64");
  return dpapiDecrypt(secrets, blob);
}

}  // namespace tulvo
