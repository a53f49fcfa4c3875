/*
 * Checks how an account is signed in from a link, kept on disk, renewed and signed out, against a
 * local product service, fake secret storage and a clock the test moves. A link passes through
 * format checks, then a match with a pending sign-in, and its account is either taken over or held
 * until the user confirms it. The state in memory and the protected auth.json are checked
 * separately, often with a second Auth object that knows only what the file holds. Much of the
 * behaviour shows only in the log and in the reports, so the exact texts are compared there.
 */
#include "online/auth.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <thread>

#include "base/dpapi.hpp"
#include "core/fileutil.hpp"
#include "core/logger.hpp"
#include "os/fake/fake_os.hpp"
#include "os/linux/linux_os.hpp"
#include "support/fake_product.hpp"
#include "support/temp_home.hpp"

namespace tulvo::online {
namespace {

namespace fs = std::filesystem;
using test::makeJwt;

// In seconds, as tokens count time; the fixture's clock takes milliseconds, hence the factor of
// 1,000 there.
constexpr int64_t kNow = 1'700'000'000;

TEST(AuthJwt, EmailOnlyWhileNotExpired) {
  // A missing, zero or negative "exp" means that the token does not expire. One equal to the
  // current second still counts, one second less does not. A token must have exactly three parts
  // with a readable JSON payload in the middle; otherwise the result is an empty e-mail and not an
  // error.
  struct Case {
    std::string token;
    std::string email;
  } cases[] = {
      {makeJwt(R"({"email":"a@b.c"})"), "a@b.c"},
      {makeJwt(R"({"email":"a@b.c","exp":0})"), "a@b.c"},
      {makeJwt(R"({"email":"a@b.c","exp":-5})"), "a@b.c"},
      {makeJwt(R"({"email":"a@b.c","exp":1700000000})"), "a@b.c"},  // not earlier than now
      {makeJwt(R"({"email":"a@b.c","exp":1699999999})"), ""},
      {makeJwt(R"({"email":"ü@b.c?x>"})"), "ü@b.c?x>"},  // URL-safe alphabet in the payload
      {"a.b", ""},
      {"a.b.c.d", ""},
      {"h.%%%.s", ""},
      {"h." + base64Encode("not json") + ".s", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(extractEmailFromJWT(c.token, kNow), c.email) << c.token;
}

class AuthTest : public test::TempHomeTest {
 protected:
  void SetUp() override {
    initLogger(dir, clock_);
    service->capTimeouts(std::chrono::seconds(20));  // generous: a busy machine is slow
  }
  // Runs before the fixture's members are destroyed, so the logger is closed while clock_ still
  // exists.
  void TearDown() override { closeLogger(); }

  // Each call builds a new Auth on the same file, secrets, service and clock. A second one in a
  // test therefore acts as the program after a restart: it has no account until loadAuth() reads
  // the file.
  std::unique_ptr<Auth> make() {
    return std::make_unique<Auth>(
        dir / "auth.json", secrets, service,
        [this](const std::string& sev, const std::string& msg,
               const std::map<std::string, std::string>&) { reports.push_back(sev + "|" + msg); },
        clock);
  }
  // Returns the whole log since SetUp, so a line found in it may stem from an earlier step of the
  // same test.
  std::string log() { return readFile(dir / "tulvo.log").value_or(""); }

  // Only the logger uses this one. Auth has the shared clock below, which is the one to advance
  // when a time window is tested.
  FakeClock clock_;
  fs::path dir = tempHome.dataDir();
  test::FakeProduct svc;
  std::shared_ptr<os::fake::FakeSecrets> secrets = std::make_shared<os::fake::FakeSecrets>();
  std::shared_ptr<ServiceClient> service =
      std::make_shared<ServiceClient>(os::makeCurlHttpClient(), [this] { return svc.url(); });
  std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>(kNow * 1000);
  // Each entry is the severity and the message with a bar between them.
  std::vector<std::string> reports;
};

TEST_F(AuthTest, CodeLinkSignsInAndTheFileIsProtected) {
  // Expires later than kNow, so the e-mail may be shown.
  std::string access = makeJwt(R"({"email":"me@tulvo.app","exp":1800000000})");
  svc.on("POST /api/auth/desktop-exchange", 200,
         json{{"accessToken", access}, {"refreshToken", "R-secret"}}.dump());
  auto auth = make();
  auth->loadAuth();
  // Without this the link would only offer its account and handleDeepLink would return false.
  auth->beginSignIn();
  ASSERT_TRUE(auth->handleDeepLink("tulvo://auth/callback?code=C-secret%2B1&x=y"));

  auto seen = svc.seen("/api/auth/desktop-exchange");
  ASSERT_EQ(seen.size(), 1u);
  // "%2B" has become "+" by the time the code is sent, and the unrelated parameter x is not passed
  // on.
  EXPECT_EQ(json::parse(seen[0].body), json({{"code", "C-secret+1"}}));
  AuthState s = auth->state();
  EXPECT_TRUE(s.loggedIn);
  EXPECT_EQ(s.email, "me@tulvo.app");
  EXPECT_EQ(s.refreshToken, "R-secret");

  auto file = readFile(dir / "auth.json").value_or("");
  EXPECT_FALSE(file.empty());
  // Neither the token nor the e-mail may be readable in the raw file.
  EXPECT_EQ(file.find("R-secret"), std::string::npos);
  EXPECT_EQ(file.find("me@tulvo.app"), std::string::npos);
  struct stat st{};
  ASSERT_EQ(::stat((dir / "auth.json").c_str(), &st), 0);
  // The mask drops the file type bits. Only the owner may read or write the file, on top of its
  // encryption.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // The same secrets object must undo the protection, which shows that the content is encrypted
  // and not merely missing.
  auto plain = dpapiDecrypt(*secrets, file);
  ASSERT_TRUE(plain);
  EXPECT_EQ(json::parse(*plain)["email"], "me@tulvo.app");
  EXPECT_NE(plain->find("\n  \"accessToken\""), std::string::npos) << "two-space indent";

  // The restart case: the access token can only come from the file here.
  auto again = make();
  again->loadAuth();
  EXPECT_EQ(again->state().accessToken, access);

  std::string text = log();
  EXPECT_NE(text.find("auth: authenticated via code exchange, email=me@tulvo.app"),
            std::string::npos);
  // The log may name the account, but neither the one-time code nor either token.
  for (const char* secret : {"C-secret", "R-secret", access.c_str()})
    EXPECT_EQ(text.find(secret), std::string::npos) << "in the log: " << secret;
}

TEST_F(AuthTest, RejectedLinksAreLoggedAndChangeNothing) {
  struct Case {
    // The text before the code is 27 characters long, so the first link has 2,049, one more than
    // allowed. Host and path are compared exactly, so upper case or a closing slash is enough to
    // be refused. No sign-in was begun here, so a link that carries a state has nothing to match.
    std::string link, logLine;
  } cases[] = {
      {"tulvo://auth/callback?code=" + std::string(2049 - 27, 'x'),
       "auth: deep link URL too long (2049 chars)"},
      {"tulvo://AUTH/callback?code=x", "auth: unexpected deep link path: AUTH/callback"},
      {"tulvo://auth/callback/?code=x", "auth: unexpected deep link path: auth/callback/"},
      {"https://auth/callback?code=x", "auth: unexpected scheme: https"},
      {"tulvo://auth/call%zzback?code=x",
       "auth: invalid deep link URL: invalid URL escape \"%zz\""},
      {"tulvo://auth/callback?other=1", "auth: deep link missing code"},
      {"tulvo://auth/callback?state=1&code=x",
       "auth: sign-in link does not match a pending sign-in"},
      {"tulvo://auth/callback?token=a.b&refresh=r", "auth: invalid JWT format"},
  };
  auto auth = make();
  for (const auto& c : cases) {
    EXPECT_FALSE(auth->handleDeepLink(c.link)) << c.link;
    // The log keeps growing over the cases; this works because each case has a text of its own.
    EXPECT_NE(log().find("INFO: " + c.logLine), std::string::npos) << c.logLine;
  }
  // Each refusal comes before the code would be exchanged, so a refused link causes no request.
  EXPECT_TRUE(svc.seen().empty());
  EXPECT_FALSE(auth->state().loggedIn);
  EXPECT_FALSE(fs::exists(dir / "auth.json"));
}

TEST_F(AuthTest, LinkEdgesThatAreAccepted) {
  svc.on("POST /api/auth/desktop-exchange", 200, R"({"accessToken":"a.b.c","refreshToken":""})");
  auto auth = make();
  std::string link = "TULVO://auth/callback?code=";
  // The size is taken before the append: 27 characters are there, so 2,021 are added to reach
  // exactly 2,048.
  link += std::string(2048 - link.size(), 'k');
  ASSERT_EQ(link.size(), 2048u);
  auth->beginSignIn();
  EXPECT_TRUE(auth->handleDeepLink(link)) << "2,048 characters and an upper-case scheme";

  // The older token form, with an expired token: signed in, no e-mail.
  std::string expired = makeJwt(R"({"email":"old@x.y","exp":1000})");
  // The first link used up its sign-in, so the second needs a new one.
  auth->beginSignIn();
  EXPECT_TRUE(auth->handleDeepLink("tulvo://auth/callback?token=" + expired + "&refresh=R2"));
  // An expired token is still stored together with its refresh token; only the e-mail stays empty.
  EXPECT_EQ(auth->state().accessToken, expired);
  EXPECT_EQ(auth->state().refreshToken, "R2");
  EXPECT_EQ(auth->state().email, "");
  EXPECT_NE(log().find("auth: legacy deep link, email="), std::string::npos);
}

// A link signs in only for a sign-in started here (its state value, when it carries one, must
// match, and it is good once and for ten minutes); any other link only offers its account,
// which the user confirms or declines.
TEST_F(AuthTest, LinksSignInOnlyWhenAskedForOrConfirmed) {
  // An "exp" of 0 never expires, so moving the clock below cannot empty the e-mail and blur the
  // checks.
  std::string mine = makeJwt(R"({"email":"me@tulvo.app","exp":0})");
  std::string theirs = makeJwt(R"({"email":"attacker@evil.example","exp":0})");
  svc.on("POST /api/auth/desktop-exchange", 200,
         json{{"accessToken", theirs}, {"refreshToken", "R"}}.dump());
  auto auth = make();
  // Unasked: nothing signs in, the account waits for the user, who declines.
  EXPECT_FALSE(auth->handleDeepLink("tulvo://auth/callback?code=forged"));
  EXPECT_FALSE(auth->state().loggedIn);
  // The code was exchanged although nobody asked for a sign-in, since only the token names the
  // account that the user has to judge.
  EXPECT_EQ(auth->awaitingConfirmation(), std::optional<std::string>("attacker@evil.example"));
  EXPECT_FALSE(auth->confirmSignIn(false));
  EXPECT_FALSE(auth->awaitingConfirmation());
  // The token form of the link is held back in the same way, which sets up the expiry below.
  EXPECT_FALSE(auth->handleDeepLink("tulvo://auth/callback?token=" + theirs + "&refresh=R"));
  EXPECT_FALSE(auth->state().loggedIn);
  // A confirmation waits five minutes at most.
  clock->advance(std::chrono::seconds(kConfirmWindowSeconds + 1));
  // Saying yes too late signs nobody in.
  EXPECT_FALSE(auth->confirmSignIn(true));
  EXPECT_FALSE(auth->state().loggedIn);

  // Asked: a wrong state is refused, the right one signs in once.
  std::string state = auth->beginSignIn();
  EXPECT_EQ(state.size(), 32u);
  EXPECT_NE(auth->beginSignIn(), state) << "a fresh value each time";
  // state now belongs to the latest sign-in, the one the links below are measured against.
  state = auth->beginSignIn();
  EXPECT_FALSE(auth->handleDeepLink("tulvo://auth/callback?state=wrong&token=" + mine));
  // A link with a wrong state is refused outright and not offered for confirmation. It also leaves
  // the pending sign-in alone, since the right link still works after it.
  EXPECT_FALSE(auth->awaitingConfirmation());
  EXPECT_TRUE(auth->handleDeepLink("tulvo://auth/callback?state=" + state + "&token=" + mine));
  EXPECT_EQ(auth->state().email, "me@tulvo.app");
  EXPECT_FALSE(auth->handleDeepLink("tulvo://auth/callback?state=" + state + "&token=" + theirs))
      << "a state is good once";
  EXPECT_EQ(auth->state().email, "me@tulvo.app");
  // A pending sign-in expires.
  auth->beginSignIn();
  clock->advance(std::chrono::seconds(kSignInWindowSeconds + 1));
  // The window has passed, so this link, which carries no state, counts as unasked: the old
  // account stays and the new one waits.
  EXPECT_FALSE(auth->handleDeepLink("tulvo://auth/callback?token=" + theirs));
  EXPECT_EQ(auth->state().email, "me@tulvo.app");
  // Confirmed by the user: signed in.
  EXPECT_TRUE(auth->confirmSignIn(true));
  // A confirmed account replaces the one that was signed in.
  EXPECT_EQ(auth->state().email, "attacker@evil.example");
  EXPECT_NE(log().find("auth: sign-in link does not match a pending sign-in"), std::string::npos);
}

TEST_F(AuthTest, FailedExchangesAreReportedAndLeaveTheAccountSignedOut) {
  struct Case {
    test::FakeProduct::Answer answer;
    // The same text must end up both in the log and in the report. An answer without an access
    // token counts as invalid even though it is well-formed JSON with status 200.
    std::string error;
  } cases[] = {
      {{500, "{}"}, "exchange failed with status 500"},
      {{200, "<html>"}, "invalid response"},
      {{200, R"({"refreshToken":"r"})"}, "invalid response"},
  };
  for (const auto& c : cases) {
    svc.on("POST /api/auth/desktop-exchange", {c.answer});
    // No sign-in is begun: the exchange comes before the question to the user, so its failure
    // shows without one.
    auto auth = make();
    // The list is compared as a whole below, so what the case before left must go.
    reports.clear();
    EXPECT_FALSE(auth->handleDeepLink("tulvo://auth/callback?code=zz"));
    EXPECT_NE(log().find("auth: code exchange failed: " + c.error), std::string::npos) << c.error;
    EXPECT_EQ(reports, std::vector<std::string>{"error|auth code exchange failed: " + c.error});
    EXPECT_FALSE(auth->state().loggedIn);
  }
  // A service that does not answer in time is a transport failure.
  svc.on("POST /api/auth/desktop-exchange", {{200, "{}", test::FakeProduct::kSilent}});
  // Replaces the twenty seconds from SetUp so that the silent service is given up after 0.3
  // seconds.
  service->capTimeouts(std::chrono::milliseconds(300));
  auto auth = make();
  // Called directly because handleDeepLink only returns true or false and would hide the error
  // text.
  auto r = auth->exchangeCode("zz");
  ASSERT_FALSE(r);
  EXPECT_TRUE(r.error().starts_with("request failed: ")) << r.error();
}

TEST_F(AuthTest, PlainFileOfAnOlderVersionIsReadAndProtected) {
  ASSERT_TRUE(writeFile(dir / "auth.json",
                        R"({"accessToken":"A","refreshToken":"R","email":"e@x","loggedIn":true})"));
  {
    auto auth = make();
    auth->loadAuth();
    EXPECT_EQ(auth->state().email, "e@x");
    EXPECT_TRUE(auth->state().loggedIn);
  }  // the destructor waits for the background save
  // Read only after the block above, since the protected file is written in the background and
  // might not be there earlier.
  auto file = readFile(dir / "auth.json").value_or("");
  // Searched with its quotes, because a lone R could well occur among the encrypted bytes.
  EXPECT_EQ(file.find("\"R\""), std::string::npos);
  EXPECT_TRUE(dpapiDecrypt(*secrets, file));

  // A file that is neither: an empty state.
  ASSERT_TRUE(writeFile(dir / "auth.json", "garbage"));
  auto auth = make();
  auth->loadAuth();
  EXPECT_FALSE(auth->state().loggedIn);
}

TEST_F(AuthTest, SaveWithoutProtectionWritesNothing) {
  // From here on the secret storage refuses to encrypt. The account must not fall back to a plain
  // file: it lasts only as long as this object.
  secrets->failProtect = true;
  auto auth = make();
  EXPECT_TRUE(auth->handleLegacyDeepLink("a.b.c", "r"));
  EXPECT_TRUE(auth->state().loggedIn) << "the state in memory is kept";
  EXPECT_FALSE(fs::exists(dir / "auth.json"));
}

TEST_F(AuthTest, UnauthorizedRefreshesOnceElseSignsOut) {
  auto auth = make();
  // This call signs in at once, with no pending sign-in or confirmation, which makes it a short
  // way to a starting state.
  ASSERT_TRUE(auth->handleLegacyDeepLink("old.t.k", "R1"));
  // The refresh endpoint names its fields with underscores, unlike the exchange.
  svc.on("POST /api/auth/refresh", 200, R"({"access_token":"new.t.k","refresh_token":"R2"})");
  // The argument is the token the service has refused, not simply the current one, so that Auth
  // can tell whether it has been replaced since.
  EXPECT_EQ(auth->renewAfterUnauthorized("old.t.k"), "new.t.k");
  EXPECT_EQ(json::parse(svc.seen("/api/auth/refresh").at(0).body), json({{"refresh_token", "R1"}}));
  EXPECT_EQ(auth->state().refreshToken, "R2");
  // A second caller refused with the old token gets the new one without a second refresh.
  EXPECT_EQ(auth->renewAfterUnauthorized("old.t.k"), "new.t.k");
  // Still one request: "old.t.k" was no longer the token held, so the new one was returned as it
  // was. A second refresh would have sent R2 without need.
  EXPECT_EQ(svc.seen("/api/auth/refresh").size(), 1u);
  auto reread = make();
  // The renewed tokens must be in the file too, or a restart would go back to the old ones.
  reread->loadAuth();
  EXPECT_EQ(reread->state().accessToken, "new.t.k");

  svc.on("POST /api/auth/refresh", 401, R"({"error":"expired"})");
  // Now the refused token is the current one, so a refresh is tried, and it fails. The empty
  // result tells the caller that there is no token to retry with; the state and the file are
  // cleared with it.
  EXPECT_EQ(auth->renewAfterUnauthorized("new.t.k"), "");
  EXPECT_FALSE(auth->state().loggedIn);
  EXPECT_FALSE(fs::exists(dir / "auth.json"));
  std::string text = log();
  EXPECT_NE(text.find("auth: access token expired, attempting refresh"), std::string::npos);
  EXPECT_NE(text.find("auth: refresh returned 401"), std::string::npos);
  EXPECT_NE(text.find("auth: refresh failed, clearing auth"), std::string::npos);
}

TEST_F(AuthTest, SignOutDeletesTheFile) {
  auto auth = make();
  ASSERT_TRUE(auth->handleLegacyDeepLink("a.b.c", "r"));
  // Checked first, so that its absence later shows a deletion and not a file that was never
  // written.
  ASSERT_TRUE(fs::exists(dir / "auth.json"));
  auth->signOut();
  EXPECT_EQ(auth->state().accessToken, "");
  EXPECT_FALSE(fs::exists(dir / "auth.json"));
  auto next = make();
  next->loadAuth();
  EXPECT_FALSE(next->state().loggedIn);
}

TEST_F(AuthTest, PollerConsumesTheHandOverFile) {
  auto auth = make();
  // The callback runs on the poller's thread, so the list is touched only under this mutex, also
  // when it is counted.
  std::mutex mu;
  std::vector<std::string> links;
  auth->startPoller(dir / "deeplink.txt", [&](const std::string& l) {
    std::lock_guard lk(mu);
    links.push_back(l);
  });
  // The blanks in front and the newline behind must be gone when the link arrives.
  ASSERT_TRUE(writeFile(dir / "deeplink.txt", "  tulvo://auth/callback?code=1\n"));
  auto seen = [&] {
    std::lock_guard lk(mu);
    return links.size();
  };
  // Waits up to five seconds, 100 rounds of 50 ms, and stops as soon as a link is there.
  for (int i = 0; i < 100 && seen() < 1; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(seen(), 1u);
  EXPECT_EQ(links[0], "tulvo://auth/callback?code=1");
  // The file is used up, so the same link is not found again at the next look.
  EXPECT_FALSE(fs::exists(dir / "deeplink.txt"));
  // auth was declared before mu and links and so outlives them; the poller has to stop while they
  // still exist.
  auth->stopPoller();
}

}  // namespace
}  // namespace tulvo::online
