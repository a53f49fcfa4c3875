// The online methods of App against a fake makers' service and fake providers on 127.0.0.1.
#include <gtest/gtest.h>

#include <thread>

#include "app/app.hpp"
#include "core/fileutil.hpp"
#include "core/logger.hpp"
#include "core/version.hpp"
#include "os/fake/fake_os.hpp"
#include "os/linux/linux_os.hpp"
#include "support/fake_product.hpp"
#include "support/fake_sse.hpp"
#include "support/temp_home.hpp"

namespace tulvo {
namespace {

namespace fs = std::filesystem;
using test::makeJwt;

class EventShell : public Shell {
 public:
  void showWindow() override { shows++; }
  void hideWindow() override {}
  void setAlwaysOnTop(bool) override {}
  void emitEvent(const std::string& name) override {
    std::lock_guard lk(mu);
    events.push_back(name);
  }
  void quit() override {}
  // Events other than "results-changed", which start-up sends as its steps go.
  std::vector<std::string> seen() {
    std::lock_guard lk(mu);
    std::vector<std::string> out;
    for (const auto& e : events)
      if (e != "results-changed") out.push_back(e);
    return out;
  }
  std::atomic<int> shows{0};
  std::mutex mu;
  std::vector<std::string> events;
};

// Routes the product service and all providers to one local fake server, so a test registers its
// answers by method and path on `svc` and later inspects the requests received there.
class AppOnlineTest : public test::TempHomeTest {
 protected:
  // The addresses are set last, so they replace any that the caller's settings hold. `links` is
  // copied into the options here, so a test must fill it before the call.
  std::unique_ptr<App> makeApp(Settings s = {}) {
    s.serviceBaseUrl = svc.url();
    s.geminiBaseUrl = svc.url();
    s.openaiBaseUrl = svc.url();
    s.translateBaseUrl = svc.url();
    s.googleTranslateBaseUrl = svc.url();
    auto o = fakes.os();
    // The fake client would not reach the local server, so a real one takes its place; the rest of
    // the system stays fake.
    o->http = os::makeCurlHttpClient();
    auto app = std::make_unique<App>(o, clock, s, AppOptions{dir, exe.string(), links});
    app->setExitHandler([this](int c) { exitCode = c; });
    return app;
  }
  void TearDown() override { closeLogger(); }

  os::fake::FakeOs fakes;
  // The logger keeps the clock of the last start-up after closeLogger: it must outlive the test.
  static inline std::shared_ptr<FakeClock> clock = std::make_shared<FakeClock>();
  fs::path dir = tempHome.dataDir();
  fs::path exe = tempHome.home() / "bin" / "tulvo";
  std::vector<std::string> links;
  test::FakeProduct svc;
  EventShell shell;
  // Stays -1 until the exit handler runs, which lets a test prove that the program did not quit.
  int exitCode = -1;
  std::string access = makeJwt(R"({"email":"me@tulvo.app","exp":0})");
};

TEST_F(AppOnlineTest, CodeLinkOfTheCommandLineSignsInAtStart) {
  svc.on("POST /api/auth/desktop-exchange", 200,
         json{{"accessToken", access}, {"refreshToken", "R"}}.dump());
  links = {"tulvo://auth/callback?code=first"};
  auto app = makeApp();
  app->startup(&shell);
  // No sign-in was started by this process: the page is asked to show the account first.
  EXPECT_FALSE(app->getAuthState()->loggedIn);
  EXPECT_EQ(shell.seen(), std::vector<std::string>{"auth-confirm"});
  EXPECT_EQ(recordToJson(app->getSignInConfirmation()),
            json::parse(R"({"pending":true,"email":"me@tulvo.app"})"));
  ASSERT_TRUE(app->callFromPage("", "ConfirmSignIn", json::array({true})));
  auto st = *app->getAuthState();
  EXPECT_TRUE(st.loggedIn);
  EXPECT_EQ(st.email, "me@tulvo.app");
  EXPECT_EQ(st.accessToken, "") << "the page never gets the tokens";
  EXPECT_EQ(recordToJson(st),
            json::parse(
                R"({"accessToken":"","refreshToken":"","email":"me@tulvo.app","loggedIn":true})"));
  EXPECT_EQ(shell.seen(), (std::vector<std::string>{"auth-confirm", "auth-changed"}));
  EXPECT_GE(shell.shows, 1);
  EXPECT_EQ(fakes.urlScheme->handler("tulvo"), exe.string());
  auto file = readFile(dir / "auth.json").value_or("");
  EXPECT_EQ(file.find(access), std::string::npos);

  app->signOut();
  EXPECT_FALSE(app->getAuthState()->loggedIn);
  EXPECT_FALSE(fs::exists(dir / "auth.json"));
}

TEST_F(AppOnlineTest, HandOverFileSignsInTheRunningInstance) {
  svc.on("POST /api/auth/desktop-exchange", 200,
         json{{"accessToken", access}, {"refreshToken", "R"}}.dump());
  auto app = makeApp();
  app->startup(&shell);
  ASSERT_FALSE(app->getAuthState()->loggedIn);
  ASSERT_TRUE(app->signIn());  // the sign-in page opens; its link comes back through the file
  ASSERT_TRUE(atomicWriteFile(dir / "deeplink.txt", "tulvo://auth/callback?code=handed", 0600));
  for (int i = 0; i < 100 && shell.seen().empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(app->getAuthState()->email, "me@tulvo.app");
  EXPECT_EQ(json::parse(svc.seen("/api/auth/desktop-exchange").at(0).body)["code"], "handed");
  EXPECT_EQ(shell.seen(), std::vector<std::string>{"auth-changed"});
}

TEST_F(AppOnlineTest, AskAIRoutes) {
  svc.on("POST /api/ai", 200, R"({"answer":"from the proxy","error":""})");
  svc.on("POST /v1beta/models/gemini-2.5-flash:generateContent", 200,
         R"({"candidates":[{"content":{"parts":[{"text":"from gemini"}]}}]})");
  Settings s;
  s.aiKey = "user-key";
  auto app = makeApp(s);
  app->startup(&shell);
  auto direct = app->askAI("hi");
  ASSERT_TRUE(direct) << direct.error();
  EXPECT_EQ(*direct, "from gemini");
  EXPECT_EQ(
      svc.seen("/v1beta/models/gemini-2.5-flash:generateContent").at(0).params.find("key")->second,
      "user-key");

  app->handleDeepLink("tulvo://auth/callback?token=" + access + "&refresh=R");
  ASSERT_TRUE(app->confirmSignIn(true));
  auto proxied = app->askAI("hi");
  ASSERT_TRUE(proxied) << proxied.error();
  EXPECT_EQ(*proxied, "from the proxy");
  EXPECT_EQ(svc.seen("/api/ai").at(0).authorization, "Bearer " + access);

  app->signOut();
  s.aiKey.clear();
  ASSERT_TRUE(app->saveSettings([&] {
    Settings t = app->getSettings();
    t.aiKey.clear();
    return t;
  }()));
  auto none = app->askAI("hi");
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "AI Chat Error. Try later.");
  app->reporter().drain();
  auto reports = svc.seen("/api/errors");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(json::parse(reports[0].body)["message"], "AI proxy: Please sign in to use AI Chat");
  EXPECT_EQ(reports[0].authorization, "") << "signed out: no bearer";
}

TEST_F(AppOnlineTest, AStreamedAnswerReachesThePageThroughEventsAndReads) {
  test::FakeSse sse;
  auto event = [](const std::string& text) {
    return "data: " + json{{"choices", {{{"delta", {{"content", text}}}}}}}.dump() + "\n\n";
  };
  sse.script({event("<img src=x onerror=alert(1)>"), event(" **bold**"), test::FakeSse::kHold,
              "data: [DONE]\n\n"});
  Settings s;
  s.aiKey = "sk";
  s.aiProvider = "groq";
  s.groqBaseUrl = sse.url();
  auto app = makeApp(s);
  app->startup(&shell);
  EXPECT_EQ(*app->callFromPage("", "GetAIRoute", json::array()),
            json::parse(
                R"j({"provider":"groq","name":"Groq (free)","model":"llama-3.3-70b-versatile"})j"));
  auto id = app->callFromPage("", "AskAIStream", json::array({"hi"}));
  ASSERT_TRUE(id) << id.error();
  std::string text;
  int64_t next = 0;
  auto readUntil = [&](auto done) {
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         !done() && std::chrono::steady_clock::now() < until;) {
      auto c = app->readAIStream(id->get<int64_t>(), next);
      text += c.text;
      next = c.next;
      if (c.done) return c;
      std::this_thread::yield();
    }
    return AIStreamChunk{};
  };
  const std::string sent = "<img src=x onerror=alert(1)> **bold**";
  readUntil([&] { return text.size() >= sent.size(); });
  // The back end passes text as it came: the page sanitises what it renders.
  EXPECT_EQ(text, sent);
  EXPECT_FALSE(shell.seen().empty());
  EXPECT_EQ(shell.seen()[0], "ai-delta");
  sse.release();
  auto end = readUntil([] { return false; });
  EXPECT_TRUE(end.done);
  EXPECT_EQ(end.error, "");

  // Signed in, the proxy answers; its label says so.
  app->handleDeepLink("tulvo://auth/callback?token=" + access + "&refresh=R");
  ASSERT_TRUE(app->confirmSignIn(true));
  EXPECT_EQ(app->getAIRoute().provider, "proxy");
}

TEST_F(AppOnlineTest, ReportsCarryTheBearerAndRefreshOnceOn401) {
  std::string fresh = makeJwt(R"({"email":"me@tulvo.app","n":2})");
  svc.on("POST /api/errors", std::vector<test::FakeProduct::Answer>{{401, "{}"}, {200, "{}"}});
  svc.on("POST /api/auth/refresh", 200, json{{"access_token", fresh}}.dump());
  auto app = makeApp();
  app->startup(&shell);
  app->handleDeepLink("tulvo://auth/callback?token=" + access + "&refresh=R1");
  ASSERT_TRUE(app->confirmSignIn(true));
  app->reportFrontendError("boom", "at x");
  app->reporter().drain();
  auto reports = svc.seen("/api/errors");
  ASSERT_EQ(reports.size(), 2u);
  EXPECT_EQ(reports[0].authorization, "Bearer " + access);
  EXPECT_EQ(reports[1].authorization, "Bearer " + fresh);
  EXPECT_EQ(json::parse(svc.seen("/api/auth/refresh").at(0).body)["refresh_token"], "R1");
  EXPECT_TRUE(app->getAuthState()->loggedIn);
}

TEST_F(AppOnlineTest, UpdateCheckAndAWrongChecksum) {
  svc.on("GET /api/releases/latest", 200,
         json{{"version", "999.0.0"},
              {"downloadUrl", svc.url() + "/dl"},
              {"sha256", std::string(64, 'a')}}
             .dump());
  svc.on("GET /dl", 200, "NOT THE BUILD");
  fs::create_directories(exe.parent_path());
  ASSERT_TRUE(writeFile(exe, "CURRENT", 0755));
  auto app = makeApp();
  auto c = app->checkForUpdate();
  ASSERT_TRUE(c) << c.error();
  ASSERT_TRUE(std::holds_alternative<UpdateAvailable>(*c));
  auto avail = std::get<UpdateAvailable>(*c);
  EXPECT_EQ(avail.version, "999.0.0");
  auto r = app->downloadAndApplyUpdate(avail.downloadUrl, avail.sha256);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "checksum mismatch");
  EXPECT_EQ(readFile(exe).value_or(""), "CURRENT");
  EXPECT_EQ(exitCode, -1) << "the program goes on";

  svc.on("GET /api/releases/latest", 200, R"({"version":"0.1","downloadUrl":"x"})");
  EXPECT_EQ(toJsonValue(*app->checkForUpdate()),
            (json{{"upToDate", true}, {"currentVersion", kVersion}}));
}

TEST_F(AppOnlineTest, TranslationStepsAnswerFromTheServices) {
  svc.on("GET /translate_a/single", 200, R"([[["merhaba","hello"]],null,"en"])");
  svc.on("GET /get", 200, R"({"responseData":{"translatedText":"привет мир","match":0.99}})");
  auto app = makeApp();
  auto tr = app->search("tr hello");
  ASSERT_EQ(tr.size(), 1u);
  EXPECT_EQ(tr[0].name, "merhaba");
  EXPECT_EQ(tr[0].desc, "English → Turkish");
  EXPECT_EQ(tr[0].category, "calc");
  auto kw = app->search("tr hello world");
  ASSERT_EQ(kw.size(), 1u);
  EXPECT_EQ(kw[0].name, "привет мир");
  EXPECT_EQ(kw[0].desc, "en → ru (99% match)");

  // A target named in the page's language, or in English, and the pair in the page's language.
  struct Case {
    const char *q, *lang, *desc, *tl, *text;
  } cases[] = {
      {"translate hello to french", "en", "English → French", "fr", "hello"},
      {"translate hello to französisch", "de", "Englisch → Französisch", "fr", "hello"},
      {"good morning in japanese", "ja", "英語 → 日本語", "ja", "good morning"},
      {"hola in 中文", "zh", "英语 → 中文", "zh-CN", "hola"},
  };
  for (const auto& c : cases) {
    auto r = app->search(c.q, c.lang);
    ASSERT_EQ(r.size(), 1u) << c.q;
    EXPECT_EQ(r[0].name, "merhaba") << c.q;
    EXPECT_EQ(r[0].desc, c.desc) << c.q;
    auto sent = svc.seen("/translate_a/single").back();
    EXPECT_EQ(sent.params.find("sl")->second, "auto") << c.q;
    EXPECT_EQ(sent.params.find("tl")->second, c.tl) << c.q;
    EXPECT_EQ(sent.params.find("q")->second, c.text) << c.q;
  }
}

// Builds App directly because makeApp would fill in the addresses, and keeps the fake client so
// that requests can be counted. The missing address must be noticed before any request is sent or
// program started.
TEST_F(AppOnlineTest, WithoutAServiceAddressNothingIsSent) {
  auto o = fakes.os();
  App app(o, clock, Settings{}, AppOptions{dir, exe.string(), {}});
  auto c = app.checkForUpdate();
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error(), "the Tulvo service address is not set");
  EXPECT_FALSE(app.signIn());
  EXPECT_FALSE(app.askAI("x"));
  EXPECT_TRUE(fakes.http->requests().empty());
  EXPECT_TRUE(fakes.spawn->calls().empty());
}

}  // namespace
}  // namespace tulvo
