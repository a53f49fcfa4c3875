#pragma once
// Per-user data protection: bytes protected here open only for the same user on the same
// machine. Stand-in for the Windows Data Protection API.
//
// Threads: any thread, concurrently (settings saves, the clipboard history and the vault).
// Absent: always present; on Linux the key comes from the Secret Service or, without it, from a
// 0600 key file, and protect() answers an error only when neither can hold the key.
#include <string>

#include "core/result.hpp"

namespace tulvo::os {

class Secrets {
 public:
  virtual ~Secrets() = default;
  virtual Result<std::string> protect(const std::string& plain) = 0;
  /// Fails for bytes protected by another user or machine, or damaged bytes.
  virtual Result<std::string> unprotect(const std::string& blob) = 0;
};

}  // namespace tulvo::os
