#pragma once
// Cryptographic primitives from the system's own provider: OpenSSL's libcrypto on Linux,
// BCrypt on Windows. Keys and buffers are plain bytes; nothing here keeps state.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "core/result.hpp"

namespace tulvo::crypto {

/// Fills `out` with `n` bytes from the system's secure random source.
Status randomBytes(void* out, size_t n);

enum class Hash { Md5, Sha1, Sha256, Sha512 };

/// The digest of the concatenation of `a` and `b` (raw bytes).
Result<std::string> digest(Hash h, std::string_view a, std::string_view b = {});

/// A digest computed piece by piece (for content too large to hold).
class Hasher {
 public:
  explicit Hasher(Hash h);
  ~Hasher();
  Hasher(const Hasher&) = delete;
  Hasher& operator=(const Hasher&) = delete;
  void update(std::string_view piece);
  /// The raw digest of everything fed; empty when the provider failed. Call once.
  std::string finish();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

/// SHA-256 of a | b into `out`, for hot loops (no allocation on Linux).
void sha256(std::string_view a, std::string_view b, uint8_t out[32]);

/// AES-256-GCM with a 12-byte nonce and a 16-byte tag, no associated data. `out` receives the
/// cipher text (as long as the input) and `tag` 16 bytes.
Status aesGcmSeal(const uint8_t key[32], const uint8_t nonce[12], std::string_view plain,
                  uint8_t* out, uint8_t tag[16]);
/// Fails when the tag does not match; `out` is then to be discarded.
Status aesGcmOpen(const uint8_t key[32], const uint8_t nonce[12], std::string_view cipher,
                  const uint8_t tag[16], uint8_t* out);

/// Overwrites memory in a way the compiler does not drop.
void secureZero(void* p, size_t n);

}  // namespace tulvo::crypto
