// Per-user protection: AES-256-GCM under a 32-byte key kept by the Secret Service when one is
// reachable, otherwise in a 0600 file outside the data folder. Blob: "T1" | nonce(12) |
// ciphertext | tag(16). A blob made under another key fails its tag check.
#include <fcntl.h>
#include <libsecret/secret.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <mutex>

#include "core/fileutil.hpp"
#include "core/strutil.hpp"
#include "os/linux/linux_os.hpp"

namespace tulvo::os {

namespace fs = std::filesystem;

namespace {

// Encrypts and decrypts strings with one 32-byte key that is loaded on first use and then kept in
// memory. protect and unprotect both get it from loadKey, which takes an existing key file first,
// then the Secret Service, and creates a file when neither gives a key. The constants fix the blob
// layout that protect writes and unprotect cuts apart by offset, so changing one makes stored
// blobs unreadable. The mutex covers only the key; each call has its own cipher context.
constexpr size_t kKeyLen = 32, kNonceLen = 12, kTagLen = 16;
const std::string kMagic = "T1";

// Lookup and store must pass the same schema and attribute, or a stored key is not found again. It
// is static so that the returned pointer stays valid, and the null entry ends the attribute list.
const SecretSchema* keySchema() {
  static const SecretSchema schema = {
      "org.tulvo.ProtectionKey",
      SECRET_SCHEMA_NONE,
      {{"purpose", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}}};
  return &schema;
}

// The key from the Secret Service, created there when missing. Empty when unreachable.
std::string keyFromSecretService() {
  if (!std::getenv("DBUS_SESSION_BUS_ADDRESS")) return {};
  GError* err = nullptr;
  gchar* pw = secret_password_lookup_sync(keySchema(), nullptr, &err, "purpose", "dpapi", nullptr);
  // An error is kept apart from a plain "not found", which is a null pw without err. Only the
  // latter may create a key; after an error an existing one could be replaced.
  if (err) {
    g_error_free(err);
    return {};
  }
  std::string key;
  if (pw) {
    std::string b64 = pw;
    secret_password_free(pw);
    // An item that does not decode to exactly 32 bytes is left as it is, and the empty result
    // sends loadKey to the key file.
    if (base64Decode(b64, key) && key.size() == kKeyLen) return key;
    return {};
  }
  key.resize(kKeyLen);
  if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), int(kKeyLen)) != 1) return {};
  std::string b64 = base64Encode(key);
  gboolean stored =
      secret_password_store_sync(keySchema(), SECRET_COLLECTION_DEFAULT, "Tulvo protection key",
                                 b64.c_str(), nullptr, &err, "purpose", "dpapi", nullptr);
  if (err) g_error_free(err);
  // A key that was not stored is dropped, since blobs made with it could not be opened after this
  // process ends.
  return stored ? key : std::string();
}

// Returns the file's key, or creates the file with a new one. A file of any length other than 32
// is not overwritten: the exclusive open fails on it, the second read rejects it too, and the
// caller gets an error.
Result<std::string> keyFromFile(const fs::path& file) {
  if (auto data = readFile(file); data && data->size() == kKeyLen) return *data;
  std::error_code ec;
  // The error code is ignored because a folder that could not be made shows up as a failed open
  // below.
  fs::create_directories(file.parent_path(), ec);
  std::string key(kKeyLen, '\0');
  if (RAND_bytes(reinterpret_cast<unsigned char*>(key.data()), int(kKeyLen)) != 1)
    return fail("protect: no secure random source");
  // O_EXCL: when two processes race, the loser reads the winner's key.
  int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    if (auto data = readFile(file); data && data->size() == kKeyLen) return *data;
    return fail("protect: cannot create key file " + file.string());
  }
  bool okWrite = ::write(fd, key.data(), key.size()) == ssize_t(key.size());
  ::close(fd);
  if (!okWrite) return fail("protect: cannot write key file " + file.string());
  return key;
}

class LinuxSecrets final : public Secrets {
 public:
  explicit LinuxSecrets(fs::path keyFile) : keyFile_(std::move(keyFile)) {}

  Result<std::string> protect(const std::string& plain) override {
    auto key = loadKey();
    if (!key) return fail(key.error());
    // Each call draws a new nonce, because GCM loses its protection when a nonce is repeated under
    // the same key. It is not secret and travels in the blob.
    std::string nonce(kNonceLen, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(nonce.data()), int(kNonceLen)) != 1)
      return fail("protect: no secure random source");
    std::string out = kMagic + nonce;
    // GCM does not pad, so the ciphertext is as long as the plaintext: 5 bytes become a blob of 2
    // + 12 + 5 + 16 = 35.
    std::string ct(plain.size(), '\0');
    unsigned char tag[kTagLen];
    EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
    int len = 0;
    // The order matters: choose the cipher, set the nonce length, then give key and nonce. The tag
    // exists only after the final step. The && chain stops at the first failure, and freeing a
    // null context is harmless.
    bool good = c && EVP_EncryptInit_ex(c, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
                EVP_CIPHER_CTX_ctrl(c, EVP_CTRL_GCM_SET_IVLEN, int(kNonceLen), nullptr) == 1 &&
                EVP_EncryptInit_ex(c, nullptr, nullptr, u(key->data()), u(nonce.data())) == 1 &&
                EVP_EncryptUpdate(c, u(ct.data()), &len, u(plain.data()), int(plain.size())) == 1 &&
                EVP_EncryptFinal_ex(c, u(ct.data()) + len, &len) == 1 &&
                EVP_CIPHER_CTX_ctrl(c, EVP_CTRL_GCM_GET_TAG, int(kTagLen), tag) == 1;
    EVP_CIPHER_CTX_free(c);
    if (!good) return fail("protect: encryption failed");
    return out + ct + std::string(reinterpret_cast<char*>(tag), kTagLen);
  }

  Result<std::string> unprotect(const std::string& blob) override {
    // The shortest valid blob is 2 + 12 + 16 = 30 bytes, an empty plaintext. This check also keeps
    // the length subtraction below from wrapping around.
    if (blob.size() < kMagic.size() + kNonceLen + kTagLen || blob.compare(0, 2, kMagic) != 0)
      return fail("unprotect: not a protected value");
    auto key = loadKey();
    if (!key) return fail(key.error());
    std::string nonce = blob.substr(2, kNonceLen);
    // For a 35-byte blob this takes 5 bytes from offset 14, leaving the last 16 for the tag.
    std::string ct = blob.substr(2 + kNonceLen, blob.size() - 2 - kNonceLen - kTagLen);
    std::string tag = blob.substr(blob.size() - kTagLen);
    std::string pt(ct.size(), '\0');
    EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
    int len = 0;
    // DecryptUpdate fills pt before anything has been verified. Only the final call compares the
    // tag, which must be set before it, so pt may not be used until good is known.
    bool good = c && EVP_DecryptInit_ex(c, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
                EVP_CIPHER_CTX_ctrl(c, EVP_CTRL_GCM_SET_IVLEN, int(kNonceLen), nullptr) == 1 &&
                EVP_DecryptInit_ex(c, nullptr, nullptr, u(key->data()), u(nonce.data())) == 1 &&
                EVP_DecryptUpdate(c, u(pt.data()), &len, u(ct.data()), int(ct.size())) == 1 &&
                EVP_CIPHER_CTX_ctrl(c, EVP_CTRL_GCM_SET_TAG, int(kTagLen), tag.data()) == 1 &&
                EVP_DecryptFinal_ex(c, u(pt.data()) + len, &len) == 1;
    EVP_CIPHER_CTX_free(c);
    if (!good) return fail("unprotect: the value was protected by another user or machine");
    return pt;
  }

 private:
  static unsigned char* u(char* p) { return reinterpret_cast<unsigned char*>(p); }
  static const unsigned char* u(const char* p) { return reinterpret_cast<const unsigned char*>(p); }

  // The lock is held for the whole load, so two threads on first use cannot each create a key. An
  // empty key_ means "not loaded yet"; a failure is not remembered, and the next call tries again.
  Result<std::string> loadKey() {
    std::lock_guard lk(mu_);
    if (!key_.empty()) return key_;
    std::error_code ec;
    // A key file already in use keeps being used; otherwise prefer the Secret Service.
    if (!fs::exists(keyFile_, ec)) {
      std::string k = keyFromSecretService();
      if (!k.empty()) return key_ = k;
    }
    auto k = keyFromFile(keyFile_);
    if (!k) return fail(k.error());
    return key_ = *k;
  }

  fs::path keyFile_;
  std::mutex mu_;
  std::string key_;
};

}  // namespace

std::shared_ptr<Secrets> makeLinuxSecrets(fs::path keyFile) {
  return std::make_shared<LinuxSecrets>(std::move(keyFile));
}

}  // namespace tulvo::os
