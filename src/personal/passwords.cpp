#include "personal/passwords.hpp"

#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <unordered_set>

#include "core/crypto.hpp"
#include "core/fileutil.hpp"
#include "core/i18n.hpp"
#include "core/json_escape.hpp"
#include "core/logger.hpp"
#include "core/textcase.hpp"
#include "core/utf8.hpp"
#include "personal/record_io.hpp"

namespace tulvo::personal {

namespace fs = std::filesystem;

namespace {

constexpr size_t kSaltLen = 16, kNonceLen = 12, kTagLen = 16;
constexpr int kRounds = 10000;

const unsigned char* bytes(std::string_view s) {
  return reinterpret_cast<const unsigned char*>(s.data());
}

Status randomBytes(unsigned char* out, size_t n) { return crypto::randomBytes(out, n); }

// Uniform in [0, n): draws above the largest multiple of n are rejected, so no value is favoured.
Result<uint32_t> randomBelow(uint32_t n) {
  const uint32_t limit = uint32_t((uint64_t(1) << 32) / n * n);
  for (;;) {
    uint32_t v;
    if (auto st = randomBytes(reinterpret_cast<unsigned char*>(&v), sizeof v); !st)
      return fail(st.error());
    if (limit == 0 || v < limit) return v % n;
  }
}

// d <- SHA-256(a | b); d may be the input it replaces.
VaultKey chain(std::string_view first, std::string_view password, std::string_view perRound) {
  VaultKey d{};
  auto view = [&] { return std::string_view(reinterpret_cast<const char*>(d.data()), d.size()); };
  crypto::sha256(first, password, d.data());
  crypto::sha256(view(), password, d.data());
  for (int i = 0; i < kRounds; ++i) crypto::sha256(view(), perRound, d.data());
  return d;
}

std::string_view sv(const SecretString& s) { return {s.data(), s.size()}; }
SecretString secret(std::string_view s) { return SecretString(s.data(), s.size()); }

void wipeJson(json& j) {
  if (j.is_string()) {
    wipeString(j.get_ref<std::string&>());
  } else if (j.is_structured()) {
    for (auto& v : j) wipeJson(v);
  }
}

}  // namespace

void cleanseBytes(void* p, size_t n) { crypto::secureZero(p, n); }

void wipeString(std::string& s) {
  s.resize(s.capacity());
  crypto::secureZero(s.data(), s.size());
  s.clear();
}

void to_json(json& j, const VaultEntry& e) { j = recordToJson(e); }

Result<std::string> generatePassword(int length, bool symbols) {
  static constexpr std::string_view kLower = "abcdefghijklmnopqrstuvwxyz",
                                    kUpper = "ABCDEFGHIJKLMNOPQRSTUVWXYZ", kDigits = "0123456789",
                                    kSymbols = "!@#$%^&*()-_=+[]{}|;:,.<>?";
  length = std::clamp(length, 4, 128);
  std::string alphabet = std::string(kLower) + std::string(kUpper) + std::string(kDigits);
  if (symbols) alphabet += kSymbols;
  std::string out(size_t(length), ' ');
  auto pick = [&](std::string_view from, size_t pos) -> Status {
    auto i = randomBelow(uint32_t(from.size()));
    if (!i) return fail(i.error());
    out[pos] = from[*i];
    return ok();
  };
  Status st = pick(kLower, 0);
  if (st) st = pick(kUpper, 1);
  if (st) st = pick(kDigits, 2);
  size_t next = 3;
  if (st && symbols) st = pick(kSymbols, next++);
  for (size_t i = next; st && i < out.size(); ++i) st = pick(alphabet, i);
  for (size_t i = out.size() - 1; st && i > 0; --i) {
    auto j = randomBelow(uint32_t(i + 1));
    if (!j) st = fail(j.error());
    else std::swap(out[i], out[*j]);
  }
  if (!st) {
    wipeString(out);
    return fail(st.error());
  }
  return out;
}

int passwordStrength(std::string_view pw) {
  bool upper = false, lower = false, digit = false, symbol = false;
  for (unsigned char c : pw) {
    if (c >= 'A' && c <= 'Z') upper = true;
    else if (c >= 'a' && c <= 'z') lower = true;
    else if (c >= '0' && c <= '9') digit = true;
    else symbol = true;
  }
  return int(pw.size() >= 12) + int(pw.size() >= 8) + int(upper && lower) + int(digit && symbol);
}

Status validateMasterPassword(std::string_view master) {
  if (utf8::length(master) < 12) return fail(i18n::tx(i18n::Text::vaultMasterTooShort));
  bool upper = false, lower = false, digit = false;
  for (unsigned char c : master) {
    upper = upper || (c >= 'A' && c <= 'Z');
    lower = lower || (c >= 'a' && c <= 'z');
    digit = digit || (c >= '0' && c <= '9');
  }
  if (!upper || !lower || !digit)
    return fail("password must contain uppercase, lowercase, and a digit");
  return ok();
}

VaultKey deriveKey(std::string_view password, std::string_view salt) {
  std::string s(salt);  // a copy: the caller's buffer is only read
  VaultKey k = chain(s, password, s);
  crypto::secureZero(s.data(), s.size());
  return k;
}

VaultKey deriveKeyLegacy(std::string_view password, std::string_view fixed) {
  return chain(fixed, password, password);
}

Result<std::string> encrypt(std::string_view plain, const VaultKey& key) {
  std::string out(kNonceLen + plain.size() + kTagLen, '\0');
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  if (auto st = randomBytes(o, kNonceLen); !st) return fail(st.error());
  if (!crypto::aesGcmSeal(key.data(), o, plain, o + kNonceLen, o + kNonceLen + plain.size())) {
    wipeString(out);
    return fail("encryption failed");
  }
  return out;
}

Result<std::string> decrypt(std::string_view data, const VaultKey& key) {
  if (data.size() < kNonceLen) return fail("data too short");
  if (data.size() < kNonceLen + kTagLen) return fail("message authentication failed");
  size_t n = data.size() - kNonceLen - kTagLen;
  std::string out(n, '\0');
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  if (!crypto::aesGcmOpen(key.data(), bytes(data), data.substr(kNonceLen, n),
                          bytes(data) + kNonceLen + n, o)) {
    wipeString(out);
    return fail("message authentication failed");
  }
  return out;
}

SecretString PasswordVault::serialize(const StoredList& entries, bool writeNull) {
  if (entries.empty()) return secret(writeNull ? "null" : "[]");
  SecretString out;
  out.reserve(2 + 160 * entries.size());
  out += '[';
  for (size_t i = 0; i < entries.size(); ++i) {
    const auto& e = entries[i];
    if (i) out += ',';
    out += "{\"id\":";
    appendJsonString(out, sv(e.id));
    out += ",\"title\":";
    appendJsonString(out, sv(e.title));
    out += ",\"username\":";
    appendJsonString(out, sv(e.username));
    out += ",\"password\":";
    appendJsonString(out, sv(e.password));
    if (!e.url.empty()) {
      out += ",\"url\":";
      appendJsonString(out, sv(e.url));
    }
    if (!e.notes.empty()) {
      out += ",\"notes\":";
      appendJsonString(out, sv(e.notes));
    }
    out += ",\"created\":";
    out += std::to_string(e.created);
    out += ",\"updated\":";
    out += std::to_string(e.updated);
    out += '}';
  }
  out += ']';
  return out;
}

std::optional<PasswordVault::StoredList> PasswordVault::parse(std::string_view plain) {
  auto parsed = parseJson(plain);
  if (!parsed) return std::nullopt;
  std::optional<StoredList> out;
  if (parsed->is_null()) {
    out.emplace();
  } else if (parsed->is_array()) {
    out.emplace();
    for (const auto& item : *parsed) {
      bool bad = !item.is_object();
      if (bad) break;
      Stored e;
      std::string v;
      auto text = [&](const char* key, SecretString& to) {
        if (readString(item, key, v, bad)) to = secret(v);
        wipeString(v);
      };
      text("id", e.id);
      text("title", e.title);
      text("username", e.username);
      text("password", e.password);
      text("url", e.url);
      text("notes", e.notes);
      readInt64(item, "created", e.created, bad);
      readInt64(item, "updated", e.updated, bad);
      if (bad) {
        out.reset();
        break;
      }
      out->push_back(std::move(e));
    }
    if (out && out->size() != parsed->size()) out.reset();
  }
  wipeJson(*parsed);
  return out;
}

VaultEntry PasswordVault::maskedCopy(const Stored& e) {
  return {std::string(sv(e.id)),
          std::string(sv(e.title)),
          std::string(sv(e.username)),
          std::string(kPasswordMask),
          std::string(sv(e.url)),
          std::string(sv(e.notes)),
          e.created,
          e.updated};
}

PasswordVault::PasswordVault(fs::path dataDir, const Clock& clock, std::string legacySecret)
    : dataDir_(std::move(dataDir)), clock_(clock), legacySecret_(std::move(legacySecret)) {}

PasswordVault::~PasswordVault() {
  std::unique_lock lk(mu_);
  forgetLocked();
  wipeString(legacySecret_);
}

void PasswordVault::initLocked() {
  if (path_.empty()) path_ = dataDir_ / "vault.enc";
}

void PasswordVault::initVault() {
  std::unique_lock lk(mu_);
  initLocked();
}

fs::path PasswordVault::vaultFile() const {
  std::shared_lock lk(mu_);
  return path_.empty() ? dataDir_ / "vault.enc" : path_;
}

bool PasswordVault::vaultExists() {
  std::unique_lock lk(mu_);
  initLocked();
  std::error_code ec;
  return fs::exists(path_, ec);
}

void PasswordVault::forgetLocked() {
  StoredList().swap(entries_);  // every buffer is wiped as it is freed
  crypto::secureZero(key_.data(), key_.size());
  hasKey_ = false;
  unlocked_ = false;
}

Status PasswordVault::saveLocked() {
  SecretString plain = serialize(entries_, writeNull_);
  auto sealed = encrypt(sv(plain), key_);
  if (!sealed) return fail(sealed.error());
  std::string file = salt_ + *sealed;
  return atomicWriteFile(path_, file, 0600);
}

void PasswordVault::adoptIdsLocked() {
  for (const auto& e : entries_) ids_.observe(sv(e.id));
  // Vaults written while ids came straight from the clock may hold one id twice.
  std::unordered_set<std::string_view> seen;
  for (auto& e : entries_) {
    if (seen.insert(sv(e.id)).second) continue;
    e.id = secret(ids_.next(clock_.unixMillis()));
    seen.insert(sv(e.id));
  }
}

Status PasswordVault::loadLocked(const std::string& password) {
  auto data = readStoreFile(path_);
  if (!data) return fail(data.error());
  std::string_view file(*data);
  if (file.size() > kSaltLen) {
    VaultKey k = deriveKey(password, file.substr(0, kSaltLen));
    if (auto plain = decrypt(file.substr(kSaltLen), k)) {
      auto entries = parse(*plain);
      wipeString(*plain);
      if (!entries) {
        crypto::secureZero(k.data(), k.size());
        return fail("vault contents are not a list of entries");
      }
      salt_ = std::string(file.substr(0, kSaltLen));
      key_ = k;
      hasKey_ = true;
      crypto::secureZero(k.data(), k.size());
      entries_ = std::move(*entries);
      adoptIdsLocked();
      adoptIdsLocked();
      writeNull_ = false;
      return ok();
    }
    crypto::secureZero(k.data(), k.size());
  }
  // The older layout: no salt, the older derivation. Without its fixed string it cannot open.
  if (legacySecret_.empty()) return fail("message authentication failed");
  VaultKey legacy = deriveKeyLegacy(password, legacySecret_);
  auto plain = decrypt(file, legacy);
  if (!plain) {
    crypto::secureZero(legacy.data(), legacy.size());
    return fail(plain.error());
  }
  auto entries = parse(*plain);
  wipeString(*plain);
  if (!entries) {
    crypto::secureZero(legacy.data(), legacy.size());
    return fail("vault contents are not a list of entries");
  }
  entries_ = std::move(*entries);
  adoptIdsLocked();
  writeNull_ = false;
  std::string fresh(kSaltLen, '\0');
  if (randomBytes(reinterpret_cast<unsigned char*>(fresh.data()), kSaltLen)) {
    salt_ = fresh;
    key_ = deriveKey(password, fresh);
    hasKey_ = true;
    // From now on the file has the current layout. Should this write fail the old file stays,
    // still readable with the password, and the next change writes the new layout.
    if (auto st = saveLocked(); !st)
      writeLog(kError, "vault: moving to the current layout failed: %s", st.error().c_str());
  } else {
    salt_.clear();  // stays in the older layout under the older key
    key_ = legacy;
    hasKey_ = true;
  }
  crypto::secureZero(legacy.data(), legacy.size());
  return ok();
}

Status PasswordVault::createVault(const std::string& master) {
  if (auto st = validateMasterPassword(master); !st) return st;
  std::unique_lock lk(mu_);
  initLocked();
  std::string salt(kSaltLen, '\0');
  if (auto st = randomBytes(reinterpret_cast<unsigned char*>(salt.data()), kSaltLen); !st)
    return fail("failed to generate salt: " + st.error());
  forgetLocked();
  salt_ = salt;
  key_ = deriveKey(master, salt_);
  hasKey_ = true;
  writeNull_ = false;
  unlocked_ = true;
  if (auto st = saveLocked(); !st) {
    forgetLocked();  // no vault came to be: stay locked, as before the call
    salt_.clear();
    return st;
  }
  return ok();
}

Status PasswordVault::unlockVault(const std::string& master) {
  std::unique_lock lk(mu_);
  initLocked();
  forgetLocked();
  if (auto st = loadLocked(master); !st) {
    forgetLocked();
    salt_.clear();
    return fail("wrong password or corrupted vault");
  }
  unlocked_ = true;
  return ok();
}

void PasswordVault::lockVault() {
  std::unique_lock lk(mu_);
  forgetLocked();
}

bool PasswordVault::isVaultUnlocked() const {
  std::shared_lock lk(mu_);
  return unlocked_;
}

std::vector<VaultEntry> PasswordVault::getVaultEntries() const {
  std::shared_lock lk(mu_);
  std::vector<VaultEntry> out;
  if (!unlocked_) return out;
  for (const auto& e : entries_) out.push_back(maskedCopy(e));
  return out;
}

std::string PasswordVault::getVaultPassword(const std::string& id) const {
  std::shared_lock lk(mu_);
  if (!unlocked_) return {};
  for (const auto& e : entries_)
    if (sv(e.id) == id) return std::string(sv(e.password));
  return {};
}

Status PasswordVault::addVaultEntry(const std::string& title, const std::string& username,
                                    const std::string& password, const std::string& url,
                                    const std::string& notes) {
  std::unique_lock lk(mu_);
  if (!unlocked_) return fail("vault is locked");
  Stored e;
  e.id = secret(ids_.next(clock_.unixMillis()));
  // Stored text must stay valid JSON when read back, or the whole vault would not open.
  e.title = secret(utf8::sanitize(title));
  e.username = secret(utf8::sanitize(username));
  std::string pw = utf8::sanitize(password);
  e.password = secret(pw);
  wipeString(pw);
  e.url = secret(utf8::sanitize(url));
  e.notes = secret(utf8::sanitize(notes));
  e.created = e.updated = clock_.unixSeconds();
  entries_.push_back(std::move(e));
  bool wasNull = std::exchange(writeNull_, false);
  // A change the file did not take is undone: the page is told it failed.
  if (auto st = saveLocked(); !st) {
    entries_.pop_back();
    writeNull_ = wasNull;
    return st;
  }
  return ok();
}

Status PasswordVault::updateVaultEntry(const std::string& id, const std::string& title,
                                       const std::string& username, const std::string& password,
                                       const std::string& url, const std::string& notes) {
  std::unique_lock lk(mu_);
  if (!unlocked_) return fail("vault is locked");
  for (auto& e : entries_) {
    if (sv(e.id) != id) continue;
    Stored before = e;
    e.title = secret(utf8::sanitize(title));
    e.username = secret(utf8::sanitize(username));
    e.url = secret(utf8::sanitize(url));
    e.notes = secret(utf8::sanitize(notes));
    if (!password.empty() && password != kPasswordMask) {
      std::string pw = utf8::sanitize(password);
      e.password = secret(pw);
      wipeString(pw);
    }
    e.updated = clock_.unixSeconds();
    if (auto st = saveLocked(); !st) {
      e = std::move(before);
      return st;
    }
    return ok();
  }
  return fail("entry not found");
}

Status PasswordVault::deleteVaultEntry(const std::string& id) {
  std::unique_lock lk(mu_);
  if (!unlocked_) return fail("vault is locked");
  // Ids are unique, so this is one entry at most.
  auto it = std::find_if(entries_.begin(), entries_.end(),
                         [&](const Stored& e) { return sv(e.id) == id; });
  std::optional<Stored> removed;
  size_t at = 0;
  if (it != entries_.end()) {
    at = size_t(it - entries_.begin());
    removed = std::move(*it);
    entries_.erase(it);
  }
  bool wasNull = writeNull_;
  if (entries_.empty()) writeNull_ = true;
  if (auto st = saveLocked(); !st) {
    if (removed) entries_.insert(entries_.begin() + ptrdiff_t(at), std::move(*removed));
    writeNull_ = wasNull;
    return st;
  }
  return ok();
}

std::vector<VaultEntry> PasswordVault::searchVault(const std::string& query) const {
  std::string q = lowerReplacingInvalid(query);
  std::shared_lock lk(mu_);
  std::vector<VaultEntry> out;
  if (!unlocked_) return out;
  for (const auto& e : entries_) {
    if (q.empty() || lowerReplacingInvalid(sv(e.title)).find(q) != std::string::npos ||
        lowerReplacingInvalid(sv(e.username)).find(q) != std::string::npos ||
        lowerReplacingInvalid(sv(e.url)).find(q) != std::string::npos)
      out.push_back(maskedCopy(e));
  }
  return out;
}

}  // namespace tulvo::personal
