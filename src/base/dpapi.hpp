#pragma once
// Protected values: "dpapi:" + base64 of the bytes the per-user protection made.
#include <string>

#include "core/result.hpp"
#include "os/secrets.hpp"

namespace tulvo {

inline constexpr const char* kProtectedPrefix = "dpapi:";

Result<std::string> dpapiEncrypt(os::Secrets& secrets, const std::string& bytes);
Result<std::string> dpapiDecrypt(os::Secrets& secrets, const std::string& bytes);

/// "dpapi:" + base64(dpapiEncrypt(plain)).
Result<std::string> protectValue(os::Secrets& secrets, const std::string& plain);
/// The plain text of a "dpapi:" value; an error when it is not one or cannot be opened.
Result<std::string> unprotectValue(os::Secrets& secrets, const std::string& text);

}  // namespace tulvo
