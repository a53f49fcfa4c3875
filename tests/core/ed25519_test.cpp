// The portable verifier against signatures OpenSSL makes (Linux only: OpenSSL signs here).
#ifndef _WIN32
#include "core/ed25519.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <random>

namespace tulvo::crypto {
namespace {

struct Key {
  EVP_PKEY* k = nullptr;
  Key() {
    EVP_PKEY_CTX* c = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EVP_PKEY_keygen_init(c);
    EVP_PKEY_keygen(c, &k);
    EVP_PKEY_CTX_free(c);
  }
  ~Key() { EVP_PKEY_free(k); }
  std::array<uint8_t, 32> pub() const {
    std::array<uint8_t, 32> out{};
    size_t n = out.size();
    EVP_PKEY_get_raw_public_key(k, out.data(), &n);
    return out;
  }
  std::array<uint8_t, 64> sign(std::string_view msg) const {
    std::array<uint8_t, 64> sig{};
    size_t n = sig.size();
    EVP_MD_CTX* c = EVP_MD_CTX_new();
    EVP_DigestSignInit(c, nullptr, nullptr, nullptr, k);
    EVP_DigestSign(c, sig.data(), &n, reinterpret_cast<const unsigned char*>(msg.data()),
                   msg.size());
    EVP_MD_CTX_free(c);
    return sig;
  }
};

TEST(Ed25519, AcceptsOpenSslSignaturesAndNothingAltered) {
  std::mt19937 rng(7);
  for (size_t len : {size_t(0), size_t(1), size_t(64), size_t(1000), size_t(70000)}) {
    Key key;
    std::string msg(len, '\0');
    for (char& c : msg) c = char(rng());
    auto sig = key.sign(msg);
    EXPECT_TRUE(ed25519Verify(key.pub(), sig, msg)) << len;
    // Streamed in uneven pieces: the same answer.
    Ed25519Verifier v(key.pub(), sig);
    for (size_t at = 0; at < msg.size(); at += 777) v.update(std::string_view(msg).substr(at, 777));
    EXPECT_TRUE(v.finish()) << len;

    std::string other = msg + "x";
    EXPECT_FALSE(ed25519Verify(key.pub(), sig, other)) << len;
    for (int byte : {0, 31, 32, 63}) {
      auto bad = sig;
      bad[size_t(byte)] ^= 0x01;
      EXPECT_FALSE(ed25519Verify(key.pub(), bad, msg)) << len << " sig byte " << byte;
    }
    EXPECT_FALSE(ed25519Verify(Key().pub(), sig, msg)) << "another key";
  }
}

TEST(Ed25519, RefusesAMalleableScalar) {
  Key key;
  auto sig = key.sign("m");
  // S + L verifies in the group equation but is not canonical.
  static const uint8_t L[32] = {0xed, 0xd3, 0xf5, 0x5c, 0x1a, 0x63, 0x12, 0x58, 0xd6, 0x9c, 0xf7,
                                0xa2, 0xde, 0xf9, 0xde, 0x14, 0,    0,    0,    0,    0,    0,
                                0,    0,    0,    0,    0,    0,    0,    0,    0,    0x10};
  auto big = sig;
  int c = 0;
  for (int i = 0; i < 32; ++i) {
    int v = big[size_t(32 + i)] + L[i] + c;
    big[size_t(32 + i)] = uint8_t(v);
    c = v >> 8;
  }
  EXPECT_FALSE(ed25519Verify(key.pub(), big, "m"));
  EXPECT_TRUE(ed25519Verify(key.pub(), sig, "m"));
}

}  // namespace
}  // namespace tulvo::crypto
#endif
