#include "core/crypto.hpp"

#ifdef _WIN32
// clang-format off: Windows headers must come in this order.
#include <windows.h>
#include <bcrypt.h>
// clang-format on
#else
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#endif

#include <algorithm>
#include <memory>

namespace tulvo::crypto {

#ifdef _WIN32

namespace {

// Algorithm providers are opened once and shared by every thread (BCrypt allows that).
BCRYPT_ALG_HANDLE provider(const wchar_t* alg, bool gcm = false) {
  BCRYPT_ALG_HANDLE h = nullptr;
  if (BCryptOpenAlgorithmProvider(&h, alg, nullptr, 0) < 0) return nullptr;
  if (gcm &&
      BCryptSetProperty(h, BCRYPT_CHAINING_MODE,
                        reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(BCRYPT_CHAIN_MODE_GCM)),
                        sizeof(BCRYPT_CHAIN_MODE_GCM), 0) < 0) {
    BCryptCloseAlgorithmProvider(h, 0);
    return nullptr;
  }
  return h;
}

BCRYPT_ALG_HANDLE hashProvider(Hash h) {
  static BCRYPT_ALG_HANDLE md5 = provider(BCRYPT_MD5_ALGORITHM),
                           sha1 = provider(BCRYPT_SHA1_ALGORITHM),
                           s256 = provider(BCRYPT_SHA256_ALGORITHM),
                           s512 = provider(BCRYPT_SHA512_ALGORITHM);
  switch (h) {
    case Hash::Md5: return md5;
    case Hash::Sha1: return sha1;
    case Hash::Sha256: return s256;
    case Hash::Sha512: return s512;
  }
  return nullptr;
}

size_t hashLen(Hash h) {
  switch (h) {
    case Hash::Md5: return 16;
    case Hash::Sha1: return 20;
    case Hash::Sha256: return 32;
    case Hash::Sha512: return 64;
  }
  return 0;
}

UCHAR* in(std::string_view s) { return reinterpret_cast<UCHAR*>(const_cast<char*>(s.data())); }

bool hashInto(Hash h, std::string_view a, std::string_view b, uint8_t* out) {
  BCRYPT_ALG_HANDLE p = hashProvider(h);
  BCRYPT_HASH_HANDLE hh = nullptr;
  if (!p || BCryptCreateHash(p, &hh, nullptr, 0, nullptr, 0, 0) < 0) return false;
  bool good = BCryptHashData(hh, in(a), ULONG(a.size()), 0) >= 0 &&
              BCryptHashData(hh, in(b), ULONG(b.size()), 0) >= 0 &&
              BCryptFinishHash(hh, out, ULONG(hashLen(h)), 0) >= 0;
  BCryptDestroyHash(hh);
  return good;
}

struct KeyHandle {
  BCRYPT_KEY_HANDLE h = nullptr;
  ~KeyHandle() {
    if (h) BCryptDestroyKey(h);
  }
};

bool gcmKey(const uint8_t key[32], KeyHandle& k) {
  static BCRYPT_ALG_HANDLE aes = provider(BCRYPT_AES_ALGORITHM, true);
  return aes &&
         BCryptGenerateSymmetricKey(aes, &k.h, nullptr, 0, const_cast<PUCHAR>(key), 32, 0) >= 0;
}

void gcmInfo(BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO& info, const uint8_t nonce[12], uint8_t* tag) {
  BCRYPT_INIT_AUTH_MODE_INFO(info);
  info.pbNonce = const_cast<PUCHAR>(nonce);
  info.cbNonce = 12;
  info.pbTag = tag;
  info.cbTag = 16;
}

}  // namespace

Status randomBytes(void* out, size_t n) {
  if (BCryptGenRandom(nullptr, static_cast<PUCHAR>(out), ULONG(n),
                      BCRYPT_USE_SYSTEM_PREFERRED_RNG) < 0)
    return fail("the system's random source failed");
  return ok();
}

Result<std::string> digest(Hash h, std::string_view a, std::string_view b) {
  std::string out(hashLen(h), '\0');
  if (!hashInto(h, a, b, reinterpret_cast<uint8_t*>(out.data()))) return fail("digest failed");
  return out;
}

void sha256(std::string_view a, std::string_view b, uint8_t out[32]) {
  if (!hashInto(Hash::Sha256, a, b, out)) secureZero(out, 32);
}

Status aesGcmSeal(const uint8_t key[32], const uint8_t nonce[12], std::string_view plain,
                  uint8_t* out, uint8_t tag[16]) {
  KeyHandle k;
  if (!gcmKey(key, k)) return fail("encryption failed");
  BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info;
  gcmInfo(info, nonce, tag);
  ULONG done = 0;
  if (BCryptEncrypt(k.h, in(plain), ULONG(plain.size()), &info, nullptr, 0, out,
                    ULONG(plain.size()), &done, 0) < 0)
    return fail("encryption failed");
  return ok();
}

Status aesGcmOpen(const uint8_t key[32], const uint8_t nonce[12], std::string_view cipher,
                  const uint8_t tag[16], uint8_t* out) {
  KeyHandle k;
  if (!gcmKey(key, k)) return fail("message authentication failed");
  BCRYPT_AUTHENTICATED_CIPHER_MODE_INFO info;
  gcmInfo(info, nonce, const_cast<uint8_t*>(tag));
  ULONG done = 0;
  if (BCryptDecrypt(k.h, in(cipher), ULONG(cipher.size()), &info, nullptr, 0, out,
                    ULONG(cipher.size()), &done, 0) < 0)
    return fail("message authentication failed");
  return ok();
}

struct Hasher::Impl {
  BCRYPT_HASH_HANDLE h = nullptr;
  Hash kind;
  bool good = false;
};

Hasher::Hasher(Hash h) : impl_(std::make_unique<Impl>()) {
  impl_->kind = h;
  BCRYPT_ALG_HANDLE p = hashProvider(h);
  impl_->good = p && BCryptCreateHash(p, &impl_->h, nullptr, 0, nullptr, 0, 0) >= 0;
}

Hasher::~Hasher() {
  if (impl_->h) BCryptDestroyHash(impl_->h);
}

void Hasher::update(std::string_view piece) {
  while (impl_->good && !piece.empty()) {
    ULONG n = ULONG(std::min<size_t>(piece.size(), 1u << 30));
    impl_->good = BCryptHashData(impl_->h, in(piece), n, 0) >= 0;
    piece.remove_prefix(n);
  }
}

std::string Hasher::finish() {
  std::string out(hashLen(impl_->kind), '\0');
  if (!impl_->good ||
      BCryptFinishHash(impl_->h, reinterpret_cast<UCHAR*>(out.data()), ULONG(out.size()), 0) < 0)
    return "";
  impl_->good = false;
  return out;
}

void secureZero(void* p, size_t n) { SecureZeroMemory(p, n); }

#else

namespace {

struct CtxFree {
  void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

const EVP_MD* md(Hash h) {
  switch (h) {
    case Hash::Md5: return EVP_md5();
    case Hash::Sha1: return EVP_sha1();
    case Hash::Sha256: return EVP_sha256();
    case Hash::Sha512: return EVP_sha512();
  }
  return nullptr;
}

const unsigned char* in(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

}  // namespace

Status randomBytes(void* out, size_t n) {
  if (RAND_bytes(static_cast<unsigned char*>(out), int(n)) != 1)
    return fail("the system's random source failed");
  return ok();
}

Result<std::string> digest(Hash h, std::string_view a, std::string_view b) {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned int len = 0;
  std::unique_ptr<EVP_MD_CTX, CtxFree> ctx(EVP_MD_CTX_new());
  if (!ctx || EVP_DigestInit_ex(ctx.get(), md(h), nullptr) != 1 ||
      EVP_DigestUpdate(ctx.get(), a.data(), a.size()) != 1 ||
      EVP_DigestUpdate(ctx.get(), b.data(), b.size()) != 1 ||
      EVP_DigestFinal_ex(ctx.get(), out, &len) != 1)
    return fail("digest failed");
  return std::string(reinterpret_cast<const char*>(out), len);
}

struct Hasher::Impl {
  std::unique_ptr<EVP_MD_CTX, CtxFree> ctx{EVP_MD_CTX_new()};
  bool good = false;
};

Hasher::Hasher(Hash h) : impl_(std::make_unique<Impl>()) {
  impl_->good = impl_->ctx && EVP_DigestInit_ex(impl_->ctx.get(), md(h), nullptr) == 1;
}

Hasher::~Hasher() = default;

void Hasher::update(std::string_view piece) {
  if (impl_->good)
    impl_->good = EVP_DigestUpdate(impl_->ctx.get(), piece.data(), piece.size()) == 1;
}

std::string Hasher::finish() {
  unsigned char out[EVP_MAX_MD_SIZE];
  unsigned len = 0;
  if (!impl_->good || EVP_DigestFinal_ex(impl_->ctx.get(), out, &len) != 1) return "";
  impl_->good = false;
  return std::string(reinterpret_cast<const char*>(out), len);
}

void sha256(std::string_view a, std::string_view b, uint8_t out[32]) {
  // One context per thread, reused: key derivation calls this thousands of times in a row.
  thread_local std::unique_ptr<EVP_MD_CTX, CtxFree> ctx(EVP_MD_CTX_new());
  unsigned int len = 32;
  EVP_DigestInit_ex(ctx.get(), EVP_sha256(), nullptr);
  EVP_DigestUpdate(ctx.get(), a.data(), a.size());
  EVP_DigestUpdate(ctx.get(), b.data(), b.size());
  EVP_DigestFinal_ex(ctx.get(), out, &len);
}

Status aesGcmSeal(const uint8_t key[32], const uint8_t nonce[12], std::string_view plain,
                  uint8_t* out, uint8_t tag[16]) {
  std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
  int len = 0, fin = 0;
  if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key, nonce) != 1 ||
      EVP_EncryptUpdate(ctx.get(), out, &len, in(plain), int(plain.size())) != 1 ||
      EVP_EncryptFinal_ex(ctx.get(), out + len, &fin) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, 16, tag) != 1)
    return fail("encryption failed");
  return ok();
}

Status aesGcmOpen(const uint8_t key[32], const uint8_t nonce[12], std::string_view cipher,
                  const uint8_t tag[16], uint8_t* out) {
  std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
  unsigned char t[16];
  std::copy_n(tag, 16, t);
  int len = 0, fin = 0;
  if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, key, nonce) != 1 ||
      EVP_DecryptUpdate(ctx.get(), out, &len, in(cipher), int(cipher.size())) != 1 ||
      EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, 16, t) != 1 ||
      EVP_DecryptFinal_ex(ctx.get(), out + len, &fin) != 1)
    return fail("message authentication failed");
  return ok();
}

void secureZero(void* p, size_t n) { OPENSSL_cleanse(p, n); }

#endif

}  // namespace tulvo::crypto
