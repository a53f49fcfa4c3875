/*
 * Checks the password rules, the strength score, the generator and an encrypted vault file. The
 * current file is a 16-byte salt, a 12-byte nonce, the ciphertext and a 16-byte tag; the older
 * layout has no salt and derives its key differently. The helpers at the top build and open both
 * forms with OpenSSL directly, so the vault's output is compared with a second implementation
 * rather than with itself. The vault tests then create, change, lock and reopen a file, feed in
 * damaged or older ones, and kill a process while it saves.
 */
#include "personal/passwords.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>

#include <set>

#include "core/fileutil.hpp"
#include "kill_during_save.hpp"
#include "support/temp_home.hpp"

namespace tulvo::personal {
namespace {

namespace fs = std::filesystem;

// Independent implementations of the file format, to write fixtures and read results.
std::string sha256(const std::string& data) {
  // A SHA-256 digest is 32 bytes, which is also the key length AES-256 needs, so a digest can
  // serve as the key unchanged.
  unsigned char out[32];
  unsigned int len = 0;
  EVP_Digest(data.data(), data.size(), out, &len, EVP_sha256(), nullptr);
  return std::string(reinterpret_cast<char*>(out), len);
}
// Hashes salt and password, mixes the password in once more, then appends the salt in each of
// 10000 further rounds. The order of the joined strings matters: swapping two of them gives
// another key.
std::string currentKey(const std::string& pw, const std::string& salt) {
  std::string d = sha256(salt + pw);
  d = sha256(d + pw);
  for (int i = 0; i < 10000; ++i) d = sha256(d + salt);
  return d;
}
// Differs from the current chain in two ways: the first string is the same for all files instead
// of a salt stored in each, and the long loop appends the password.
std::string olderKey(const std::string& pw, const std::string& fixed) {
  std::string d = sha256(fixed + pw);
  d = sha256(d + pw);
  for (int i = 0; i < 10000; ++i) d = sha256(d + pw);
  return d;
}
// Returns nonce, ciphertext and tag in that order. The key must be 32 bytes and the nonce 12,
// since OpenSSL reads those lengths from the pointers without knowing the strings' sizes.
std::string seal(const std::string& key, const std::string& nonce, const std::string& plain) {
  EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
  // GCM does not pad, so the ciphertext is exactly as long as the plaintext.
  std::string out(plain.size(), '\0');
  unsigned char tag[16];
  int len = 0;
  EVP_EncryptInit_ex(c, EVP_aes_256_gcm(), nullptr,
                     reinterpret_cast<const unsigned char*>(key.data()),
                     reinterpret_cast<const unsigned char*>(nonce.data()));
  EVP_EncryptUpdate(c, reinterpret_cast<unsigned char*>(out.data()), &len,
                    reinterpret_cast<const unsigned char*>(plain.data()), int(plain.size()));
  EVP_EncryptFinal_ex(c, nullptr, &len);
  // The tag exists only once the final step has run, so it is fetched after it.
  EVP_CIPHER_CTX_ctrl(c, EVP_CTRL_GCM_GET_TAG, 16, tag);
  EVP_CIPHER_CTX_free(c);
  return nonce + out + std::string(reinterpret_cast<char*>(tag), 16);
}
std::optional<std::string> open(const std::string& key, const std::string& data) {
  // 28 is the nonce plus the tag, and a length of exactly 28 is an empty plaintext. Without this
  // test the subtraction below would wrap around to a huge size.
  if (data.size() < 28) return std::nullopt;
  EVP_CIPHER_CTX* c = EVP_CIPHER_CTX_new();
  size_t n = data.size() - 28;
  std::string out(n, '\0');
  std::string tag = data.substr(12 + n);
  int len = 0;
  EVP_DecryptInit_ex(c, EVP_aes_256_gcm(), nullptr,
                     reinterpret_cast<const unsigned char*>(key.data()),
                     reinterpret_cast<const unsigned char*>(data.data()));
  EVP_DecryptUpdate(c, reinterpret_cast<unsigned char*>(out.data()), &len,
                    reinterpret_cast<const unsigned char*>(data.data() + 12), int(n));
  // The expected tag must be in place before the final step, because that step does the
  // comparison.
  EVP_CIPHER_CTX_ctrl(c, EVP_CTRL_GCM_SET_TAG, 16, tag.data());
  int okFinal = EVP_DecryptFinal_ex(c, nullptr, &len);
  EVP_CIPHER_CTX_free(c);
  // Decrypted bytes are already in out at this point, but they must not be used unless the tag
  // matched.
  if (okFinal != 1) return std::nullopt;
  return out;
}

const std::string kMaster = "Correct-Horse-42";
const std::string kLegacy = "test-fixed-14b";  // 14 bytes, as the older files used

// An empty expected text means the password is accepted. The row of 11 characters in 15 bytes also
// lacks an ASCII lower-case letter, so its message shows that length is tested first.
TEST(MasterPassword, Rules) {
  const std::string len = "master password must be at least 12 characters";
  const std::string cls = "password must contain uppercase, lowercase, and a digit";
  std::pair<std::string, std::string> cases[] = {
      {"Abcdefghij1", len},           // 11 characters
      {"Abcdefghijkl", cls},          // 12, no digit
      {"abcdefghijk1", cls},          // no upper case
      {"ÄÖÜäöüßabc12", cls},          // letters outside ASCII count for nothing
      {"ÄÖÜäöüßAbc12", ""},           // 12 code points, ASCII classes present
      {"Aé1Aé1Aé1Aé", len},           // 11 code points though 15 bytes
      {kMaster, ""},
  };
  for (const auto& [pw, want] : cases) {
    auto st = validateMasterPassword(pw);
    EXPECT_EQ(st ? std::string() : st.error(), want) << pw;
  }
}

// Compare the two rows of twelve letters: one case scores 2, both cases score 3. The row of the
// same length that also has a digit and a symbol scores 4.
TEST(PasswordStrength, Table) {
  std::pair<std::string, int> cases[] = {
      {"", 0},
      {"abcdefgh", 1},
      {"Abc1!", 2},
      {"Abcdefg1!xyz", 4},
      {"abcdefghijkl", 2},
      {"ABCDEFGHabcd", 3},
      {"äöü", 0},  // six bytes, every byte a symbol
  };
  for (const auto& [pw, want] : cases) EXPECT_EQ(passwordStrength(pw), want) << pw;
}

TEST(GeneratePassword, LengthsClassesAndAlphabet) {
  const std::string symbols = "!@#$%^&*()-_=+[]{}|;:,.<>?";
  auto has = [](const std::string& s, auto pred) { return std::any_of(s.begin(), s.end(), pred); };
  for (int round = 0; round < 50; ++round) {
    // A length below 4 is raised to 4, and one above 128, as requested further down, is lowered to
    // 128.
    auto shortPw = generatePassword(2, false);
    ASSERT_TRUE(shortPw);
    ASSERT_EQ(shortPw->size(), 4u);
    // Four random characters would often miss a class, so this holds in 50 rounds only if one of
    // each is put in on purpose.
    EXPECT_TRUE(has(*shortPw, ::islower) && has(*shortPw, ::isupper) && has(*shortPw, ::isdigit))
        << *shortPw;
    EXPECT_TRUE(std::all_of(shortPw->begin(), shortPw->end(), ::isalnum)) << *shortPw;

    auto longPw = generatePassword(500, true);
    ASSERT_TRUE(longPw);
    ASSERT_EQ(longPw->size(), 128u);
    EXPECT_TRUE(has(*longPw, [&](char c) { return symbols.find(c) != std::string::npos; }));
    EXPECT_TRUE(std::all_of(longPw->begin(), longPw->end(), [&](char c) {
      return std::isalnum((unsigned char)c) || symbols.find(c) != std::string::npos;
    }));
  }
  // The guaranteed characters are shuffled in: over many draws each class turns up everywhere.
  std::set<int> digitPositions;
  // If the digit's place is evenly spread, 400 draws miss a given position with a chance of at
  // most (3/4)^400, so a failure here points to the shuffle and not to bad luck.
  for (int round = 0; round < 400; ++round) {
    auto pw = generatePassword(4, false);
    for (int i = 0; i < 4; ++i)
      if (std::isdigit((unsigned char)(*pw)[i])) digitPositions.insert(i);
  }
  EXPECT_EQ(digitPositions.size(), 4u);
}

class VaultTest : public test::TempHomeTest {
 protected:
  fs::path dir = tempHome.dataDir();
  fs::path file = dir / "vault.enc";
  FakeClock clock;
  // Each call gives a new, locked vault object over the same file, which is how the tests imitate
  // a restart.
  std::unique_ptr<PasswordVault> make(std::string legacy = "") {
    return std::make_unique<PasswordVault>(dir, clock, std::move(legacy));
  }
  std::string contents() { return readFile(file).value_or(""); }
  // Opens the file without the vault's own code. The size test comes first because substr(16)
  // throws on a shorter string.
  std::optional<std::string> plaintextOf(const std::string& pw) {
    std::string data = contents();
    if (data.size() < 16) return std::nullopt;
    return open(currentKey(pw, data.substr(0, 16)), data.substr(16));
  }
};

TEST_F(VaultTest, CreateLockUnlockRoundTrip) {
  auto v = make();
  EXPECT_FALSE(v->vaultExists());
  ASSERT_TRUE(v->createVault(kMaster));
  EXPECT_TRUE(v->vaultExists());
  // A new vault holds an empty list, unlike one that has been emptied later, which is stored as
  // null.
  EXPECT_EQ(plaintextOf(kMaster), "[]");
  ASSERT_TRUE(
      v->addVaultEntry("Mail", "me@example.org", "s3cret-pass", "https://mail.example.org", ""));
  clock.advance(std::chrono::milliseconds(1));
  ASSERT_TRUE(v->addVaultEntry("Bank", "me", "hunter2", "", "pin \"1234\""));
  auto entries = v->getVaultEntries();
  ASSERT_EQ(entries.size(), 2u);
  // Listing hands out the mask; the real password comes from getVaultPassword for a single entry.
  EXPECT_EQ(entries[0].password, kPasswordMask);
  EXPECT_EQ(kPasswordMask.size(), 24u);
  EXPECT_EQ(v->getVaultPassword(entries[1].id), "hunter2");

  // The file is the salted layout, owner-only, and holds no plaintext.
  struct stat st{};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(contents().find("hunter2"), std::string::npos);
  auto plain = plaintextOf(kMaster);
  ASSERT_TRUE(plain);
  EXPECT_NE(plain->find(R"("notes":"pin \"1234\"")"), std::string::npos);
  EXPECT_EQ(plain->find(R"("url":"")"), std::string::npos) << "empty url is left out";

  v->lockVault();
  EXPECT_FALSE(v->isVaultUnlocked());
  // While locked, the reading calls answer with empty results instead of errors. An empty search
  // would list all entries of an open vault, so its empty result here shows the lock.
  EXPECT_TRUE(v->getVaultEntries().empty());
  EXPECT_TRUE(v->searchVault("").empty());
  EXPECT_EQ(v->getVaultPassword(entries[1].id), "");

  auto other = make();
  // A wrong password and a damaged file give the same message, as the tag check cannot tell them
  // apart.
  EXPECT_EQ(other->unlockVault("Wrong-Horse-42").error(), "wrong password or corrupted vault");
  EXPECT_FALSE(other->isVaultUnlocked());
  ASSERT_TRUE(other->unlockVault(kMaster));
  // This object has seen nothing but the file, so equal entries prove that the fields survived the
  // trip.
  EXPECT_EQ(other->getVaultEntries(), entries);
  EXPECT_EQ(other->getVaultPassword(entries[0].id), "s3cret-pass");
}

TEST_F(VaultTest, LockedOperationsAndErrors) {
  auto v = make();
  EXPECT_EQ(v->createVault("short").error(), "master password must be at least 12 characters");
  // The refused attempt above must not have left a vault behind that would stand in the way of
  // this one.
  ASSERT_TRUE(v->createVault(kMaster));
  v->lockVault();
  EXPECT_EQ(v->addVaultEntry("a", "b", "c", "", "").error(), "vault is locked");
  EXPECT_EQ(v->updateVaultEntry("pw_1", "a", "b", "c", "", "").error(), "vault is locked");
  EXPECT_EQ(v->deleteVaultEntry("pw_1").error(), "vault is locked");
  ASSERT_TRUE(v->unlockVault(kMaster));
  // Updating an unknown id is an error, while deleting one, as below, succeeds.
  EXPECT_EQ(v->updateVaultEntry("pw_1", "a", "b", "c", "", "").error(), "entry not found");
  EXPECT_TRUE(v->deleteVaultEntry("pw_1")) << "deleting nothing still saves";
}

TEST_F(VaultTest, UpdateKeepsPasswordWhenEmptyOrMasked) {
  auto v = make();
  ASSERT_TRUE(v->createVault(kMaster));
  ASSERT_TRUE(v->addVaultEntry("t", "u", "original", "", ""));
  auto id = v->getVaultEntries()[0].id;
  // An entry taken from the list carries the mask, so sending it back after editing another field
  // must not store the mask as the password.
  for (const std::string& kept : {std::string(), std::string(kPasswordMask)}) {
    ASSERT_TRUE(v->updateVaultEntry(id, "t2", "u2", kept, "https://x", "n"));
    EXPECT_EQ(v->getVaultPassword(id), "original");
  }
  clock.advance(std::chrono::seconds(5));
  ASSERT_TRUE(v->updateVaultEntry(id, "t3", "u3", "changed", "", ""));
  EXPECT_EQ(v->getVaultPassword(id), "changed");
  auto e = v->getVaultEntries()[0];
  EXPECT_EQ(e.title, "t3");
  // The earlier updates ran before the clock moved, so the gap is exactly the five seconds and the
  // creation time has stayed.
  EXPECT_EQ(e.updated, e.created + 5);
}

TEST_F(VaultTest, SearchLooksAtTitleUserAndUrlOnly) {
  auto v = make();
  ASSERT_TRUE(v->createVault(kMaster));
  ASSERT_TRUE(v->addVaultEntry("GitHub", "octo", "needle-in-password", "https://github.com",
                               "needle in notes"));
  clock.advance(std::chrono::milliseconds(1));
  ASSERT_TRUE(v->addVaultEntry("Ärztekammer", "doc", "x", "", ""));
  struct Case {
    std::string q;
    size_t n;
  } cases[] = {{"github", 1}, {"OCTO", 1}, {"github.com", 1}, {"ärzte", 1}, {"needle", 0}, {"", 2}};
  // The word "needle" occurs in one entry's password and in its notes, and must find neither.
  // Results carry the mask here too.
  for (const auto& c : cases) {
    auto found = v->searchVault(c.q);
    EXPECT_EQ(found.size(), c.n) << c.q;
    for (const auto& e : found) EXPECT_EQ(e.password, kPasswordMask);
  }
}

TEST_F(VaultTest, EverySaveDrawsAFreshNonceOfTheSameLength) {
  auto v = make();
  ASSERT_TRUE(v->createVault(kMaster));
  ASSERT_TRUE(v->addVaultEntry("a", "b", "c", "", ""));
  std::string first = contents();
  // Deleting an id that does not exist saves the same entries again, so a difference between the
  // two files cannot come from their content.
  ASSERT_TRUE(v->deleteVaultEntry("pw_none"));
  std::string second = contents();
  // GCM gives the same output for the same key, nonce and text, so equal files would mean that a
  // nonce was used twice.
  EXPECT_NE(first, second);
  EXPECT_EQ(first.size(), second.size());
  EXPECT_EQ(first.substr(0, 16), second.substr(0, 16)) << "the salt belongs to the file";
}

TEST_F(VaultTest, EmptiedVaultIsStoredAsNullAndReadsBackEmpty) {
  auto v = make();
  ASSERT_TRUE(v->createVault(kMaster));
  ASSERT_TRUE(v->addVaultEntry("a", "b", "c", "", ""));
  ASSERT_TRUE(v->deleteVaultEntry(v->getVaultEntries()[0].id));
  // Unlocking must therefore accept null as an empty list, although it rejects other JSON that is
  // not a list.
  EXPECT_EQ(plaintextOf(kMaster), "null");
  auto again = make();
  ASSERT_TRUE(again->unlockVault(kMaster));
  EXPECT_TRUE(again->getVaultEntries().empty());
}

TEST_F(VaultTest, OlderLayoutIsUpgradedOnUnlock) {
  const std::string plain =
      R"([{"id":"pw_1","title":"Old","username":"u","password":"legacy-pass","created":1,"updated":2}])";
  // The older layout starts directly with the nonce, so nothing is put in front of what seal
  // returns.
  const std::string fixture = seal(olderKey(kMaster, kLegacy), std::string(12, '\x07'), plain);
  ASSERT_TRUE(writeFile(file, fixture));

  // Without the older derivation's string the file cannot be told from a wrong password.
  EXPECT_EQ(make()->unlockVault(kMaster).error(), "wrong password or corrupted vault");
  EXPECT_EQ(contents(), fixture);
  EXPECT_EQ(make(kLegacy)->unlockVault("Wrong-Horse-42").error(),
            "wrong password or corrupted vault");
  EXPECT_EQ(contents(), fixture);

  auto v = make(kLegacy);
  ASSERT_TRUE(v->unlockVault(kMaster));
  EXPECT_EQ(v->getVaultPassword("pw_1"), "legacy-pass");
  std::string upgraded = contents();
  // The upgrade puts a 16-byte salt in front, and the rewritten JSON is as long as the old, so the
  // file grows by exactly 16.
  EXPECT_EQ(upgraded.size(), 16 + fixture.size());
  auto reread = plaintextOf(kMaster);
  ASSERT_TRUE(reread) << "the new file opens through the current derivation";
  EXPECT_NE(reread->find("legacy-pass"), std::string::npos);
  // And from now on without the older string.
  auto fresh = make();
  ASSERT_TRUE(fresh->unlockVault(kMaster));
  EXPECT_EQ(fresh->getVaultEntries()[0].title, "Old");
}

TEST_F(VaultTest, DamagedFilesFailCleanly) {
  std::string good;
  {
    auto v = make(kLegacy);
    ASSERT_TRUE(v->createVault(kMaster));
    ASSERT_TRUE(v->addVaultEntry("a", "b", "c", "", ""));
    good = contents();
  }
  std::string flipped = good;
  flipped[good.size() / 2] ^= 1;
  std::string salt(16, 's');
  std::string key = currentKey(kMaster, salt);
  // The first six cases fail on length or at the tag. The last four are sealed with the right key
  // and decrypt properly, so it is the plaintext that must be rejected: an object, an id of the
  // wrong type, numbers instead of entries, and a byte that is not UTF-8.
  const std::string cases[] = {
      "",
      "short",
      std::string(27, 'x'),
      good.substr(0, 30),
      good.substr(0, good.size() - 1),
      flipped,
      salt + seal(key, std::string(12, 'n'), R"({"not":"a list"})"),
      salt + seal(key, std::string(12, 'n'), R"([{"id":1}])"),
      salt + seal(key, std::string(12, 'n'), R"([1,2,3])"),
      salt + seal(key, std::string(12, 'n'), "[{\"title\":\"\xff\"}]"),
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(writeFile(file, c));
    // Given the older string as well, so that a file failing under the current layout is also
    // tried as an older one.
    auto v = make(kLegacy);
    EXPECT_EQ(v->unlockVault(kMaster).error(), "wrong password or corrupted vault") << c.size();
    EXPECT_FALSE(v->isVaultUnlocked());
    EXPECT_EQ(contents(), c) << "a failed unlock writes nothing";
  }
  fs::remove(file);
  EXPECT_FALSE(make()->unlockVault(kMaster));
}

TEST_F(VaultTest, KilledDuringSavesLeavesAReadableFile) {
  // The file has to exist before the first fork, since each child begins by unlocking it.
  ASSERT_TRUE(make()->createVault(kMaster));
  std::unique_ptr<PasswordVault> child;
  killDuringSaves(
      6,
      [&](int i) {
        // Unlocking belongs to the first step, ahead of its save. If it fails, the child exits
        // without writing to the pipe, and the parent's read then reports the failure.
        if (i == 0) {
          child = make();
          if (!child->unlockVault(kMaster)) _exit(2);
        }
        (void)child->addVaultEntry("t" + std::to_string(i), "u", std::string(4000, 'p'), "", "");
      },
      [&] {
        auto v = make();
        ASSERT_TRUE(v->unlockVault(kMaster));
        // One added entry was saved before the kill, so an open but empty vault would still mean a
        // loss.
        EXPECT_FALSE(v->getVaultEntries().empty());
      });
}

TEST_F(VaultTest, DerivationMatchesTheDocumentedChain) {
  std::string salt = "0123456789abcdef";
  VaultKey k = deriveKey("pw", salt);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(k.data()), 32), currentKey("pw", salt));
  VaultKey l = deriveKeyLegacy("pw", kLegacy);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(l.data()), 32), olderKey("pw", kLegacy));
  auto sealed = encrypt("hello", k);
  ASSERT_TRUE(sealed);
  // The nonce takes 12 bytes, the text 5 and the tag 16, which makes 33.
  EXPECT_EQ(sealed->size(), 12 + 5 + 16u);
  EXPECT_EQ(decrypt(*sealed, k), "hello");
  EXPECT_EQ(decrypt("abc", k).error(), "data too short");
  // The other key fails at the tag, so the result is an error and not garbled text.
  EXPECT_FALSE(decrypt(*sealed, l));
}

}  // namespace
}  // namespace tulvo::personal
