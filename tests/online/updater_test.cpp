/*
 * Follows an update from the version comparison and the release record to the replaced executable
 * and its restart. Each test has its own small executable containing "OLD", an empty temp folder,
 * a local server for the downloads and a fake that records spawned commands instead of running
 * them. An update passes only if address, size, checksum and, where it applies, signature hold.
 * The tests of refused downloads therefore check the end state as well as the error: the old
 * executable still there and the temp folder empty.
 */
#include "online/updater.hpp"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/fileutil.hpp"
#include "core/logger.hpp"
#include "os/fake/fake_os.hpp"
#include "os/linux/linux_os.hpp"
#include "support/fake_product.hpp"
#include "support/temp_home.hpp"

namespace tulvo::online {
namespace {

namespace fs = std::filesystem;

TEST(UpdaterVersion, ComparesThreeComponents) {
  // Each version is compared with 3.4.1, number by number: 3.10.0 is newer because 10 is more than
  // 4, although it sorts earlier as text. Missing parts count as 0, so "3.4" is 3.4.0 and older,
  // and a fourth part has no effect. Text without any number is never newer.
  struct Case {
    std::string remote;
    bool newer;
  } cases[] = {
      {"3.4.1", false},   {"v3.4.1", false}, {"3.4.2", true},  {"3.10.0", true},
      {"4", true},        {"3.4", false},    {"3.4.0", false}, {"v4.0.0-beta", true},
      {"3.4.1.9", false}, {"", false},       {"x.y", false},
  };
  for (const auto& c : cases) EXPECT_EQ(isNewer(c.remote, "3.4.1"), c.newer) << c.remote;
  // The text is split at the dots and each part keeps its first number: "v1" gives 1, "0-beta"
  // gives 0 and "7x" gives 7.
  EXPECT_EQ(parseVersion("v1.0-beta.7x"), (std::vector<int>{1, 0, 7}));
}

class UpdaterTest : public test::TempHomeTest {
 protected:
  void SetUp() override {
    initLogger(dir, clock);
    exe = dir / "bin" / "tulvo";
    fs::create_directories(exe.parent_path());
    // The mode matters: a later test expects the new executable to have the same one.
    ASSERT_TRUE(writeFile(exe, "OLD", 0755));
    fs::create_directories(tmp);
  }
  void TearDown() override {
    std::error_code ec;
    // One test takes away the write permission of this folder. It is given back so that the temp
    // home can be deleted; the error code keeps a missing folder from throwing.
    fs::permissions(dir / "bin", fs::perms::owner_all, fs::perm_options::add, ec);
    closeLogger();
  }
  // Fills in what the tests share and leaves the rest of o, such as the size bound or the
  // signature, as the caller set it. Because o is a copy, a test can use the same options again.
  Status apply(const std::string& url, const std::string& sha,
               ReplaceMethod m = ReplaceMethod::Rename, ApplyOptions o = {}) {
    o.exePath = exe.string();
    o.tempDir = tmp;
    o.method = m;
    o.pid = 4242;
    return downloadAndApply(
        *http, spawn,
        [this](const std::string&, const std::string& msg,
               const std::map<std::string, std::string>&) { reports.push_back(msg); },
        url, sha, o);
  }

  FakeClock clock;
  fs::path dir = tempHome.dataDir();
  // Apart from the data folder, so that an empty tmp proves the download was cleaned up whatever
  // else was written.
  fs::path exe, tmp = tempHome.home() / "tmp";
  test::FakeProduct svc;
  std::shared_ptr<os::HttpClient> http = os::makeCurlHttpClient();
  ServiceClient service{http, [this] { return svc.url(); }};
  // Records the commands, so no shell or installer really runs.
  os::fake::FakeSpawn spawn;
  std::vector<std::string> reports;
};

TEST_F(UpdaterTest, CheckAnswersTheThreeForms) {
  svc.on(
      "GET /api/releases/latest", 200,
      R"({"version":"3.4.2","notes":"n","downloadUrl":"http://x/t","publishedAt":"p","sha256":"ab"})");
  auto r = checkForUpdate(service, "3.4.1");
  ASSERT_TRUE(r) << r.error();
  // publishedAt is not handed on; the four other fields are, along with upToDate.
  EXPECT_EQ(toJsonValue(*r),
            json::parse(R"({"version":"3.4.2","notes":"n","downloadUrl":"http://x/t",
                                       "sha256":"ab","upToDate":false})"));

  // "3.4" reads as 3.4.0, which is older than 3.4.1, so the offered link does not matter and the
  // answer names the running version.
  svc.on("GET /api/releases/latest", 200, R"({"version":"3.4","downloadUrl":"http://x/t"})");
  EXPECT_EQ(toJsonValue(*checkForUpdate(service, "3.4.1")),
            json::parse(R"({"upToDate":true,"currentVersion":"3.4.1"})"));

  // Without a download link even a newer version cannot be offered. The answer is then upToDate
  // without a current version, and only the log tells why.
  svc.on("GET /api/releases/latest", 200, R"({"version":"9.0.0"})");
  EXPECT_EQ(toJsonValue(*checkForUpdate(service, "3.4.1")), json::parse(R"({"upToDate":true})"));
  EXPECT_NE(readFile(dir / "tulvo.log")->find("updater: no version or download URL"),
            std::string::npos);
}

TEST_F(UpdaterTest, CheckFailures) {
  svc.on("GET /api/releases/latest", 503, "{}");
  auto r = checkForUpdate(service, "3.4.1");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "check failed: 503");
  // Status 200 alone is not enough: a page that is not JSON is an error too, not an answer of "up
  // to date".
  svc.on("GET /api/releases/latest", 200, "<html>");
  EXPECT_FALSE(checkForUpdate(service, "3.4.1"));
  // A service without an address gets an error of its own, so that it is not taken for a network
  // failure.
  ServiceClient none{http, [] { return std::string(); }};
  r = checkForUpdate(none, "3.4.1");
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), kServiceNotConfigured);
  std::string log = *readFile(dir / "tulvo.log");
  EXPECT_NE(log.find("ERROR: updater: check HTTP 503"), std::string::npos);
  EXPECT_NE(log.find("ERROR: updater: parse failed: "), std::string::npos);
}

TEST_F(UpdaterTest, VerifiedDownloadReplacesTheExecutableAndRestartsIt) {
  svc.on("GET /tulvo-3.4.2", 200, "NEW BUILD");
  std::string sha = sha256Hex("NEW BUILD");
  // The checksum is given in upper case, so the comparison must ignore case.
  ASSERT_TRUE(apply(svc.url() + "/tulvo-3.4.2", toUpperAscii(sha)));
  EXPECT_EQ(readFile(exe).value_or(""), "NEW BUILD");
  struct stat st{};
  ASSERT_EQ(::stat(exe.c_str(), &st), 0);
  // The download has to end up executable, with the mode of the file it replaces.
  EXPECT_EQ(st.st_mode & 0777, 0755u);
  // The new build is first written beside the executable under this name and then renamed over it,
  // so nothing may be left there.
  EXPECT_FALSE(fs::exists(exe.string() + ".new"));
  auto calls = spawn.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0][0], "/bin/sh");
  // The process id and the path are arguments of their own and not part of the shell text, so a
  // path with blanks or quotes needs no escaping.
  EXPECT_EQ(calls[0][4], "4242");
  EXPECT_EQ(calls[0][5], exe.string());
  EXPECT_TRUE(reports.empty());
}

TEST_F(UpdaterTest, NothingUnverifiedIsInstalled) {
  svc.on("GET /bin", 200, "TAMPERED");
  struct Case {
    // An empty report means that nothing may be reported, as for a release without a checksum. The
    // last address has no server behind it, and the text after "download failed: " is the network
    // library's own, so only the start is compared.
    std::string url, sha, error, report;
  } cases[] = {
      {svc.url() + "/bin", sha256Hex("NEW BUILD"), "checksum mismatch",
       "updater checksum mismatch: got " + sha256Hex("TAMPERED") + ", want " +
           sha256Hex("NEW BUILD")},
      {svc.url() + "/bin", "", "the release has no SHA-256 checksum; the update was not applied",
       ""},
      {svc.url() + "/gone", "ab", "download failed: HTTP 404", "updater download HTTP 404"},
      {"http://127.0.0.1:1/x", "ab", "download failed: ", "updater download: "},
  };
  for (const auto& c : cases) {
    reports.clear();
    auto r = apply(c.url, c.sha);
    ASSERT_FALSE(r) << c.url;
    EXPECT_TRUE(r.error().starts_with(c.error)) << r.error();
    if (c.report.empty()) {
      EXPECT_TRUE(reports.empty());
    } else {
      ASSERT_EQ(reports.size(), 1u);
      EXPECT_TRUE(reports[0].starts_with(c.report)) << reports[0];
    }
    EXPECT_EQ(readFile(exe).value_or(""), "OLD");
    EXPECT_TRUE(fs::is_empty(tmp)) << "the unverified file and its folder are deleted";
  }
  // After a refused update the program must not be restarted either.
  EXPECT_TRUE(spawn.calls().empty());
}

// A link planted where the download used to go, and one at the executable's ".new" name: no
// update, failed or applied, writes through either.
TEST_F(UpdaterTest, PlantedLinksAreNeverWrittenThrough) {
  // Stands for a file the update has no business with; its content shows whether a write went
  // through a link.
  fs::path vault = dir / "vault.enc";
  ASSERT_TRUE(writeFile(vault, "VAULT"));
  fs::create_symlink(vault, tmp / "tulvo_update.exe");
  fs::create_symlink(vault, exe.string() + ".new");
  svc.on("GET /bin", 200, "NEW BUILD");
  // The failing update comes first, while both links are still in place.
  EXPECT_FALSE(apply(svc.url() + "/bin", sha256Hex("other")));
  EXPECT_EQ(readFile(vault).value_or(""), "VAULT");
  ASSERT_TRUE(apply(svc.url() + "/bin", sha256Hex("NEW BUILD")));
  EXPECT_EQ(readFile(vault).value_or(""), "VAULT");
  EXPECT_EQ(readFile(exe).value_or(""), "NEW BUILD");
  // If the link at ".new" had been kept and renamed, the executable would now be a link itself.
  EXPECT_FALSE(fs::is_symlink(exe));
}

// The download and every redirect go over https (plain http only to this machine); a download
// past the size bound is stopped. Each refusal leaves the executable and the temp folder as
// they were.
TEST_F(UpdaterTest, RedirectsAndSizeAreBounded) {
  svc.on("GET /bin", 200, "NEW BUILD");
  // The redirect target is a bare path, so it has to be resolved against the local server before
  // its address is judged.
  svc.on("GET /hop", {{302, "", {}, "/bin"}});
  ASSERT_TRUE(apply(svc.url() + "/hop", sha256Hex("NEW BUILD"))) << "a loopback redirect";
  // The redirected update was applied, so the old content is put back for the checks in the loop.
  ASSERT_TRUE(writeFile(exe, "OLD", 0755));
  svc.on("GET /away", {{302, "", {}, "http://update.example.invalid/bin"}});
  ApplyOptions small;
  // The build has nine bytes, so the bound is passed during the download, long before the checksum
  // matters.
  small.maxBytes = 4;
  // A first address and a redirect target are refused with different texts. The ftp case shows
  // that the exception for this machine is for http alone.
  struct Case {
    std::string url;
    ApplyOptions o;
    std::string error;
  } cases[] = {
      {svc.url() + "/away", {}, "download failed: refused a non-https address"},
      {"http://update.example.invalid/bin", {}, "download failed: the address is not https"},
      {"ftp://127.0.0.1/bin", {}, "download failed: the address is not https"},
      {svc.url() + "/bin", small, "write failed: larger than 4 bytes"},
  };
  for (const auto& c : cases) {
    auto r = apply(c.url, sha256Hex("NEW BUILD"), ReplaceMethod::Rename, c.o);
    ASSERT_FALSE(r) << c.url;
    EXPECT_TRUE(r.error().starts_with(c.error)) << r.error();
    EXPECT_EQ(readFile(exe).value_or(""), "OLD");
    EXPECT_TRUE(fs::is_empty(tmp));
  }
  // The release record too: a service address that is not https is refused before sending.
  ServiceClient plain{http, [] { return std::string("http://service.example.invalid"); }};
  // The error must be the refusal itself: a failed name lookup would mean that the request had
  // already been tried.
  auto check = checkForUpdate(plain, "3.4.1");
  ASSERT_FALSE(check);
  EXPECT_TRUE(check.error().starts_with("refused a non-https address")) << check.error();
}

TEST_F(UpdaterTest, SignatureIsCheckedWhenGivenAndWhenRequired) {
  // The key pair is made anew for each run, so no private key has to be kept with the tests.
  EVP_PKEY* key = nullptr;
  EVP_PKEY_CTX* kc = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
  EVP_PKEY_keygen_init(kc);
  EVP_PKEY_keygen(kc, &key);
  EVP_PKEY_CTX_free(kc);
  // A raw Ed25519 public key is 32 bytes long, the form in which the release key is passed in.
  std::array<uint8_t, 32> pub{};
  size_t n = pub.size();
  EVP_PKEY_get_raw_public_key(key, pub.data(), &n);
  // Returns the Base64 text of an Ed25519 signature over the message, the form in which a release
  // carries it.
  auto sign = [&](const std::string& msg) {
    unsigned char sig[64];
    size_t len = sizeof sig;
    EVP_MD_CTX* c = EVP_MD_CTX_new();
    // No digest is named because Ed25519 does its own hashing; OpenSSL expects null here and takes
    // the message in a single call.
    EVP_DigestSignInit(c, nullptr, nullptr, nullptr, key);
    EVP_DigestSign(c, sig, &len, reinterpret_cast<const unsigned char*>(msg.data()), msg.size());
    EVP_MD_CTX_free(c);
    // The 64 signature bytes become 88 characters and a closing zero, which fits into 100. The
    // returned length leaves the zero out.
    unsigned char b64[100];
    int m = EVP_EncodeBlock(b64, sig, int(len));
    return std::string(reinterpret_cast<char*>(b64), size_t(m));
  };
  svc.on("GET /bin", 200, "NEW BUILD");
  // The checksum is right in each case, so the signature alone decides.
  std::string sha = sha256Hex("NEW BUILD");
  ApplyOptions o;
  o.releaseKey = pub;
  // The accepted case must stay last, because it changes the executable and the others expect
  // "OLD". A signature that is given is checked even when none is required, as the first two cases
  // show.
  struct Case {
    std::string signature;
    bool require;
    std::string error;  // empty: applied
  } cases[] = {
      {sign("OTHER BUILD"), false, "signature mismatch"},
      {"bm90IGEgc2lnbmF0dXJl", false, "the release signature is malformed"},
      {"", true, "the release is not signed"},
      {sign("NEW BUILD"), true, ""},
  };
  for (const auto& c : cases) {
    o.signature = c.signature;
    o.requireSignature = c.require;
    auto r = apply(svc.url() + "/bin", sha, ReplaceMethod::Rename, o);
    if (c.error.empty()) {
      ASSERT_TRUE(r) << r.error();
      EXPECT_EQ(readFile(exe).value_or(""), "NEW BUILD");
    } else {
      ASSERT_FALSE(r);
      EXPECT_TRUE(r.error().starts_with(c.error)) << r.error();
      EXPECT_EQ(readFile(exe).value_or(""), "OLD");
    }
    EXPECT_TRUE(fs::is_empty(tmp));
  }
  EVP_PKEY_free(key);
  EXPECT_NE(readFile(dir / "tulvo.log")->find("ERROR: updater: SIGNATURE MISMATCH"),
            std::string::npos);
}

TEST_F(UpdaterTest, AFileTheUserCannotWriteIsNotReplaced) {
  // The permission is taken from the folder and not from the file: replacing means creating and
  // renaming a file there, which the file's own mode does not govern.
  svc.on("GET /bin", 200, "NEW");
  // Root may write anywhere: there, an executable whose folder is gone stands in.
  if (::geteuid() == 0) exe = dir / "gone" / "tulvo";
  else fs::permissions(exe.parent_path(), fs::perms::owner_write, fs::perm_options::remove);
  auto r = apply(svc.url() + "/bin", sha256Hex("NEW"));
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("cannot replace " + exe.string())) << r.error();
  // As root the path points into a folder that does not exist, so there is no old content to
  // compare.
  if (::geteuid() != 0) {
    EXPECT_EQ(readFile(exe).value_or(""), "OLD");
  }
  EXPECT_TRUE(spawn.calls().empty());
}

TEST_F(UpdaterTest, WindowsScriptQuotesSingleQuotes) {
  svc.on("GET /bin", 200, "NEW");
  // Here the program only starts the script and leaves the executable alone, since Windows does
  // not let a running one be overwritten.
  ASSERT_TRUE(apply(svc.url() + "/bin", sha256Hex("NEW"), ReplaceMethod::Script));
  EXPECT_EQ(readFile(exe).value_or(""), "OLD") << "the script replaces it after the exit";
  auto calls = spawn.calls();
  ASSERT_EQ(calls.size(), 1u);
  ASSERT_EQ(calls[0].size(), 6u);
  EXPECT_EQ(
      (std::vector<std::string>(calls[0].begin(), calls[0].begin() + 5)),
      (std::vector<std::string>{"powershell", "-NoProfile", "-WindowStyle", "Hidden", "-Command"}));
  // The download waits in a private folder of its own for the script.
  fs::path folder = fs::directory_iterator(tmp)->path();
  EXPECT_TRUE(folder.filename().string().starts_with("tulvo-update-"));
  // Open to the owner alone, because the file waits here after its check until the script copies
  // it.
  EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
  // The whole script is one argument, so the command line does not split it at its blanks.
  EXPECT_EQ(calls[0][5], updaterScript((folder / "tulvo_update.exe").string(), exe.string()));

  // Each quote within a path is doubled, or it would end the string early. The script sleeps a
  // second before each of at most ten copies, as the program may still be closing; -ErrorAction
  // Stop turns a failed copy into something catch can take. Start-Process comes after the loop in
  // either case, so the old program starts again if no copy succeeded.
  std::string s = updaterScript(R"(C:\Users\O'Brien\AppData\Local\Temp\tulvo_update.exe)",
                                R"(C:\Users\O'Brien\tulvo.exe)");
  EXPECT_EQ(
      s,
      R"($s='C:\Users\O''Brien\AppData\Local\Temp\tulvo_update.exe';$d='C:\Users\O''Brien\tulvo.exe';)"
      R"(for($i=0;$i -lt 10;$i++){Start-Sleep -Seconds 1;try{Copy-Item -LiteralPath $s )"
      R"(-Destination $d -Force -ErrorAction Stop;break}catch{}};Start-Process -FilePath $d)");
  // PowerShell closes a single-quoted string at the typographic quotes too: each is doubled.
  EXPECT_EQ(psQuote("C:\\Users\\O\u2019Brien \u2018x\u201b"),
            "'C:\\Users\\O\u2019\u2019Brien \u2018\u2018x\u201b\u201b'");
  EXPECT_EQ(psQuote("caf\u00e9 \u201c\u201d"), "'caf\u00e9 \u201c\u201d'")
      << "double quotes end nothing";
}

}  // namespace
}  // namespace tulvo::online
