#include "core/crypto.hpp"

#include <gtest/gtest.h>

#include "core/strutil.hpp"

namespace tulvo::crypto {
namespace {

std::string hex(std::string_view raw) {
  std::string out;
  for (unsigned char c : raw) out += strformat("%02x", unsigned(c));
  return out;
}

TEST(Crypto, DigestsMatchKnownVectors) {
  const std::tuple<Hash, std::string, std::string> cases[] = {
      {Hash::Md5, "", "d41d8cd98f00b204e9800998ecf8427e"},
      {Hash::Sha1, "abc", "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {Hash::Sha256, "abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {Hash::Sha512, "abc",
       "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3f"
       "eebbd"
       "454d4423643ce80e2a9ac94fa54ca49f"},
  };
  for (const auto& [h, in, want] : cases) EXPECT_EQ(hex(*digest(h, in)), want) << in;
  EXPECT_EQ(*digest(Hash::Sha256, "a", "bc"), *digest(Hash::Sha256, "abc")) << "a | b";
  uint8_t out[32];
  sha256("ab", "c", out);
  EXPECT_EQ(hex(std::string_view(reinterpret_cast<char*>(out), 32)), std::get<2>(cases[2]));
}

TEST(Crypto, HasherInPiecesMatchesTheOneShotDigest) {
  std::string data(100000, 'q');
  for (size_t i = 0; i < data.size(); ++i) data[i] = char(i * 31);
  for (Hash h : {Hash::Sha256, Hash::Sha512}) {
    Hasher hs(h);
    for (size_t at = 0; at < data.size(); at += 4097)
      hs.update(std::string_view(data).substr(at, 4097));
    EXPECT_EQ(hs.finish(), *digest(h, data));
  }
}

TEST(Crypto, AesGcmSealsOpensAndRefusesTampering) {
  uint8_t key[32], nonce[12], tag[16];
  ASSERT_TRUE(randomBytes(key, sizeof key));
  ASSERT_TRUE(randomBytes(nonce, sizeof nonce));
  const std::string plain = "vault entries";
  std::string sealed(plain.size(), '\0');
  ASSERT_TRUE(aesGcmSeal(key, nonce, plain, reinterpret_cast<uint8_t*>(sealed.data()), tag));
  EXPECT_NE(sealed, plain);
  std::string opened(plain.size(), '\0');
  ASSERT_TRUE(aesGcmOpen(key, nonce, sealed, tag, reinterpret_cast<uint8_t*>(opened.data())));
  EXPECT_EQ(opened, plain);
  sealed[3] ^= 1;
  EXPECT_FALSE(aesGcmOpen(key, nonce, sealed, tag, reinterpret_cast<uint8_t*>(opened.data())));
  sealed[3] ^= 1;
  key[0] ^= 1;
  EXPECT_FALSE(aesGcmOpen(key, nonce, sealed, tag, reinterpret_cast<uint8_t*>(opened.data())));
  // An empty message still carries a tag that must match.
  uint8_t none = 0;
  ASSERT_TRUE(aesGcmSeal(key, nonce, "", &none, tag));
  EXPECT_TRUE(aesGcmOpen(key, nonce, "", tag, &none));
  tag[0] ^= 1;
  EXPECT_FALSE(aesGcmOpen(key, nonce, "", tag, &none));
}

TEST(Crypto, RandomBytesDiffer) {
  uint8_t a[16] = {}, b[16] = {};
  ASSERT_TRUE(randomBytes(a, 16));
  ASSERT_TRUE(randomBytes(b, 16));
  EXPECT_NE(std::string(a, a + 16), std::string(b, b + 16));
}

}  // namespace
}  // namespace tulvo::crypto
