#pragma once
// The password vault: login records in vault.enc, encrypted with AES-256-GCM under a key
// derived from the master password. Entries and key live in memory only while unlocked and
// are wiped on lock. Nothing here writes plaintext to disk or logs a secret.
//
// vault.enc (0600): salt(16) | nonce(12) | ciphertext | tag(16). The older layout,
// nonce | ciphertext | tag under the older derivation, is read and upgraded, never written.
#include <array>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.hpp"
#include "core/json.hpp"
#include "core/record.hpp"
#include "core/result.hpp"
#include "personal/record_io.hpp"

namespace tulvo::personal {

struct VaultEntry {
  std::string id;  // "pw_" + Unix milliseconds at creation
  std::string title;
  std::string username;
  std::string password;
  std::string url;    // left out of JSON when empty
  std::string notes;  // left out of JSON when empty
  int64_t created = 0;
  int64_t updated = 0;
  bool operator==(const VaultEntry&) const = default;
};
constexpr auto recordDef(const VaultEntry*) {
  using E = VaultEntry;
  return record<E>("VaultEntry", field("id", &E::id), field("title", &E::title),
                   field("username", &E::username), field("password", &E::password),
                   field("url", &E::url, Presence::omitEmpty),
                   field("notes", &E::notes, Presence::omitEmpty), field("created", &E::created),
                   field("updated", &E::updated));
}
void to_json(json& j, const VaultEntry& e);

/// Shown instead of a password: eight U+2022.
inline constexpr std::string_view kPasswordMask =
    "\u2022\u2022\u2022\u2022\u2022\u2022\u2022\u2022";

using VaultKey = std::array<unsigned char, 32>;

/// Length clamped to 4..128; one lower-case letter, one upper-case letter, one digit (and one
/// symbol when asked) guaranteed, the rest from the whole alphabet, then shuffled. Every draw
/// is uniform from the system's secure random source. Fails only when that source fails.
Result<std::string> generatePassword(int length, bool symbols);
/// 0..4: length >= 12 bytes, >= 8 bytes, upper and lower, digit and symbol.
int passwordStrength(std::string_view password);
Status validateMasterPassword(std::string_view master);

/// Current derivation over the 16-byte salt.
VaultKey deriveKey(std::string_view password, std::string_view salt);
/// Older derivation over a fixed string (a setting; the older layout cannot be read without it).
VaultKey deriveKeyLegacy(std::string_view password, std::string_view fixed);
/// nonce(12, fresh) | ciphertext | tag(16).
Result<std::string> encrypt(std::string_view plain, const VaultKey& key);
Result<std::string> decrypt(std::string_view data, const VaultKey& key);

/// Overwrites a string's whole buffer before emptying it.
void wipeString(std::string& s);

void cleanseBytes(void* p, size_t n);

/// Frees memory only after overwriting it, so moved, grown or dropped secrets leave nothing behind.
template <class T>
struct CleansingAllocator {
  using value_type = T;
  CleansingAllocator() = default;
  template <class U>
  CleansingAllocator(const CleansingAllocator<U>&) {}
  T* allocate(size_t n) { return std::allocator<T>().allocate(n); }
  void deallocate(T* p, size_t n) {
    cleanseBytes(p, n * sizeof(T));
    std::allocator<T>().deallocate(p, n);
  }
  template <class U>
  bool operator==(const CleansingAllocator<U>&) const {
    return true;
  }
};
using SecretString = std::basic_string<char, std::char_traits<char>, CleansingAllocator<char>>;

class PasswordVault {
 public:
  /// `legacySecret` is the older derivation's fixed string; empty disables reading that layout.
  PasswordVault(std::filesystem::path dataDir, const Clock& clock, std::string legacySecret);
  ~PasswordVault();
  PasswordVault(const PasswordVault&) = delete;
  PasswordVault& operator=(const PasswordVault&) = delete;

  /// Points the vault at dataDir/vault.enc.
  void initVault();
  bool vaultExists();
  Status createVault(const std::string& master);
  Status unlockVault(const std::string& master);
  void lockVault();
  bool isVaultUnlocked() const;
  /// Masked copies; empty while locked.
  std::vector<VaultEntry> getVaultEntries() const;
  /// The one place a password leaves the vault; empty while locked or unknown.
  std::string getVaultPassword(const std::string& id) const;
  Status addVaultEntry(const std::string& title, const std::string& username,
                       const std::string& password, const std::string& url,
                       const std::string& notes);
  Status updateVaultEntry(const std::string& id, const std::string& title,
                          const std::string& username, const std::string& password,
                          const std::string& url, const std::string& notes);
  Status deleteVaultEntry(const std::string& id);
  /// Title, username or URL containing the query; masked copies; empty while locked.
  std::vector<VaultEntry> searchVault(const std::string& query) const;

  std::filesystem::path vaultFile() const;

 private:
  void initLocked();
  Status saveLocked();
  Status loadLocked(const std::string& password);
  void forgetLocked();  // wipes entries and key

  // Entries as held in memory: every buffer, including the list's own, is wiped when freed.
  struct Stored {
    SecretString id, title, username, password, url, notes;
    int64_t created = 0, updated = 0;
  };
  using StoredList = std::vector<Stored, CleansingAllocator<Stored>>;
  static VaultEntry maskedCopy(const Stored& e);
  static SecretString serialize(const StoredList& entries, bool writeNull);
  static std::optional<StoredList> parse(std::string_view plain);

  void adoptIdsLocked();  // ids of a loaded list: unique, and known to ids_

  mutable std::shared_mutex mu_;
  StoredList entries_;
  IdSequence ids_{"pw_"};  // under mu_
  bool writeNull_ = false;  // an emptied vault is stored as null, a fresh one as []
  bool unlocked_ = false;
  VaultKey key_{};
  bool hasKey_ = false;
  std::string salt_;  // of the file in use; empty for the older layout
  std::filesystem::path path_;

  std::filesystem::path dataDir_;
  const Clock& clock_;
  std::string legacySecret_;
};

}  // namespace tulvo::personal
