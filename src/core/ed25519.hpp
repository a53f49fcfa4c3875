#pragma once
// Ed25519 signature verification (RFC 8032, pure Ed25519), portable and streamed: the message
// is hashed piece by piece, so a large file is verified while it is read or downloaded. Only
// verification: this program never signs.
#include <array>
#include <cstdint>
#include <memory>
#include <string_view>

#include "core/crypto.hpp"

namespace tulvo::crypto {

class Ed25519Verifier {
 public:
  Ed25519Verifier(const std::array<uint8_t, 32>& publicKey, const std::array<uint8_t, 64>& sig);
  /// Feeds the next piece of the signed message.
  void update(std::string_view piece);
  /// Whether the signature is valid for the whole message fed (once).
  bool finish();

 private:
  std::array<uint8_t, 32> key_;
  std::array<uint8_t, 64> sig_;
  Hasher hash_;
};

/// One-shot form of Ed25519Verifier.
bool ed25519Verify(const std::array<uint8_t, 32>& publicKey, const std::array<uint8_t, 64>& sig,
                   std::string_view message);

}  // namespace tulvo::crypto
