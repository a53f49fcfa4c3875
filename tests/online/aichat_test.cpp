#include "online/aichat.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "core/fileutil.hpp"
#include "os/linux/linux_os.hpp"
#include "support/fake_product.hpp"
#include "support/temp_home.hpp"

namespace tulvo::online {
namespace {

struct Report {
  std::string message;
  std::map<std::string, std::string> meta;
};

// A well-formed answer just over the bound: it must fail, never reach the page.
std::string hugeAnswer(const std::string& head, const std::string& tail) {
  return head + std::string(kAIMaxBody, 'a') + tail;
}

// Time limits: generous for answers that come (a busy machine is slow), short for the service
// that never answers, whose limit is what ends the request.
constexpr std::chrono::milliseconds kPatience = std::chrono::seconds(20);
constexpr std::chrono::milliseconds kSilentLimit = std::chrono::milliseconds(300);
std::chrono::milliseconds limitFor(const test::FakeProduct::Answer& a) {
  return a.delay == test::FakeProduct::kSilent ? kSilentLimit : kPatience;
}

class AIChatTest : public ::testing::Test {
 protected:
  void SetUp() override { service.capTimeouts(kPatience); }

  Result<std::string> ask(const std::string& token, const std::string& provider,
                          const std::string& key, const std::string& q = "2+2?",
                          std::chrono::milliseconds limit = kPatience) {
    service.capTimeouts(limit);
    AskContext ctx{service, *http, token, DirectRoute{provider, svc.url(), key, limit},
                   [this](const std::string& sev, const std::string& msg,
                          const std::map<std::string, std::string>& meta) {
                     EXPECT_EQ(sev, "error");
                     reports.push_back({msg, meta});
                   }};
    return askAI(ctx, q);
  }

  test::FakeProduct svc;
  std::shared_ptr<os::HttpClient> http = os::makeCurlHttpClient();
  // Declaration order matters: this copies http and reads svc's address, so both must be built
  // before it and outlive it.
  ServiceClient service{http, [this] { return svc.url(); }};
  std::vector<Report> reports;
};

TEST_F(AIChatTest, SignedInUsesTheProxyAndKeepsItsBlanks) {
  svc.on("POST /api/ai", 200, R"({"answer":"  4  ","error":""})");
  auto r = ask("tok.en.x", "openai", "sk-user");
  ASSERT_TRUE(r) << r.error();
  // The proxy's answer is passed on untouched, whereas the direct route trims blanks.
  EXPECT_EQ(*r, "  4  ");
  auto seen = svc.seen();
  ASSERT_EQ(seen.size(), 1u) << "the key is ignored while signed in";
  EXPECT_EQ(seen[0].path, "/api/ai");
  EXPECT_EQ(seen[0].authorization, "Bearer tok.en.x");
  // Compares the whole body: neither the user's key nor the provider name may travel to the proxy.
  EXPECT_EQ(json::parse(seen[0].body), json({{"question", "2+2?"}}));
}

TEST_F(AIChatTest, ProxyFailuresReachOnlyTheReport) {
  struct Case {
    std::string token;
    test::FakeProduct::Answer answer;
    std::string report;  // empty: success with an empty answer
  } cases[] = {
      {"", {200, "{}"}, "AI proxy: Please sign in to use AI Chat"},
      {"t", {401, R"({"error":"token expired"})"}, "AI proxy: token expired"},
      {"t", {200, "not json"}, ""},
      {"t", {200, "{}", test::FakeProduct::kSilent}, "AI proxy: network error: "},
      {"t", {200, hugeAnswer(R"({"answer":")", R"("})")}, "AI proxy: the answer is larger"},
  };
  for (const auto& c : cases) {
    svc.on("POST /api/ai", {c.answer});
    reports.clear();
    auto r = ask(c.token, "gemini", "", "2+2?", limitFor(c.answer));
    if (c.report.empty()) {
      ASSERT_TRUE(r);
      EXPECT_EQ(*r, "");
      EXPECT_TRUE(reports.empty());
      continue;
    }
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "AI Chat Error. Try later.");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].message.starts_with(c.report)) << reports[0].message;
    EXPECT_TRUE(reports[0].meta.empty());
  }
}

TEST_F(AIChatTest, DirectRouteByProvider) {
  struct Case {
    std::string provider, path, model;
  } cases[] = {
      {"openai", "/v1/chat/completions", "gpt-4o-mini"},
      {"openrouter", "/api/v1/chat/completions", "google/gemini-2.0-flash-exp:free"},
      {"groq", "/openai/v1/chat/completions", "llama-3.3-70b-versatile"},
  };
  for (const auto& c : cases) {
    svc.on("POST " + c.path, 200,
           R"({"choices":[{"message":{"role":"assistant","content":"\n 4 \n"}}]})");
    auto r = ask("", c.provider, "sk-1");
    ASSERT_TRUE(r) << c.provider << ": " << r.error();
    // The reply "\n 4 \n" loses its surrounding blanks and line breaks.
    EXPECT_EQ(*r, "4");
    // Requests pile up over the loop; filtering by path leaves this row's single one.
    auto seen = svc.seen(c.path);
    ASSERT_EQ(seen.size(), 1u) << c.provider;
    EXPECT_EQ(seen[0].authorization, "Bearer sk-1");
    json body = json::parse(seen[0].body);
    EXPECT_EQ(body["model"], c.model);
    ASSERT_EQ(body["messages"].size(), 2u);
    EXPECT_EQ(body["messages"][0]["role"], "system");
    EXPECT_EQ(body["messages"][0]["content"], systemPrompt());
    EXPECT_EQ(body["messages"][1], json({{"role", "user"}, {"content", "2+2?"}}));
  }
}

TEST_F(AIChatTest, GeminiForItsNameAndEveryOtherValue) {
  const std::string path = "/v1beta/models/gemini-2.5-flash:generateContent";
  svc.on("POST " + path, 200, R"({"candidates":[{"content":{"parts":[{"text":" four "}]}}]})");
  // Provider names match exactly: "OpenAI" with capitals is not "openai" and lands on Gemini like
  // any unknown value.
  for (std::string provider : {"gemini", "", "OpenAI", "claude"}) {
    auto r = ask("", provider, "k&y");
    ASSERT_TRUE(r) << provider << ": " << r.error();
    EXPECT_EQ(*r, "four");
  }
  auto seen = svc.seen(path);
  ASSERT_EQ(seen.size(), 4u);
  // The key travels in the query string, so its & must be percent-encoded; sent raw, it would
  // split the key and only "k" would arrive.
  EXPECT_EQ(seen[0].params.find("key")->second, "k&y");
  EXPECT_EQ(seen[0].authorization, "");
  json body = json::parse(seen[0].body);
  ASSERT_EQ(body["contents"].size(), 1u);
  ASSERT_EQ(body["contents"][0]["parts"].size(), 1u);
  // The request has one text part, so the system prompt goes in front of the question with a blank
  // line between.
  EXPECT_EQ(body["contents"][0]["parts"][0]["text"], systemPrompt() + "\n\n2+2?");
}

TEST_F(AIChatTest, DirectFailuresAreReportedWithTheProvider) {
  const std::string gemini = "POST /v1beta/models/gemini-2.5-flash:generateContent";
  struct Case {
    std::string route, provider;
    test::FakeProduct::Answer answer;
    std::string report;
  } cases[] = {
      {gemini,
       "gemini",
       {400, R"({"error":{"code":400,"message":"API key not valid"}})"},
       "AI direct (gemini): API error: API key not valid"},
      {gemini, "gemini", {200, R"({"candidates":[]})"}, "AI direct (gemini): empty response"},
      {gemini, "gemini", {200, "<html>"}, "AI direct (gemini): parse error: "},
      {"POST /v1/chat/completions",
       "openai",
       {200, R"({"choices":[]})"},
       "AI direct (openai): empty response"},
      {"POST /v1/chat/completions",
       "openai",
       {429, R"({"error":{"message":"rate limited"}})"},
       "AI direct (openai): API error: rate limited"},
      {"POST /v1/chat/completions",
       "openai",
       {200, "{}", test::FakeProduct::kSilent},
       "AI direct (openai): network error: "},
      {"POST /v1/chat/completions",
       "openai",
       {200, hugeAnswer(R"({"choices":[{"message":{"role":"assistant","content":")", R"("}}]})")},
       "AI direct (openai): the answer is larger"},
  };
  for (const auto& c : cases) {
    svc.on(c.route, {c.answer});
    reports.clear();
    auto r = ask("", c.provider, "key", "2+2?", limitFor(c.answer));
    ASSERT_FALSE(r) << c.report;
    EXPECT_EQ(r.error(), "AI Chat Error. Try later.");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_TRUE(reports[0].message.starts_with(c.report)) << reports[0].message;
    EXPECT_EQ(reports[0].meta, (std::map<std::string, std::string>{{"provider", c.provider}}));
  }
}

TEST(AIChatFile, OpaqueTextOwnerOnly) {
  test::TempHome home;
  auto file = home.dataDir() / "ai_chats.json";
  // A file that does not exist yet reads as an empty JSON list.
  EXPECT_EQ(loadAIChats(file), "[]");
  ASSERT_TRUE(saveAIChats(file, "not even json"));
  // The text comes back byte for byte; nothing parses or checks it on the way.
  EXPECT_EQ(loadAIChats(file), "not even json");
  struct stat st{};
  ASSERT_EQ(::stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // Saving does not create a missing folder; it fails.
  EXPECT_FALSE(saveAIChats(home.dataDir() / "missing" / "ai_chats.json", "[]"));
}

TEST(AIChatPrompt, NamesTheProductAndProviders) {
  EXPECT_NE(systemPrompt().find("Tulvo"), std::string::npos);
  EXPECT_NE(systemPrompt().find("Alt+Space"), std::string::npos);
  auto p = aiProviders();
  ASSERT_EQ(p.size(), 4u);
  // The raw strings need the j delimiter because (free)" contains the )" that would end a plain
  // one. The dump fixes the order of the providers as well as their names.
  EXPECT_EQ(toJsonValue(p).dump(),
            R"j([{"id":"gemini","name":"Google Gemini (free)"},{"id":"openai","name":"OpenAI"},)j"
            R"j({"id":"groq","name":"Groq (free)"},{"id":"openrouter","name":"OpenRouter"}])j");
}

}  // namespace
}  // namespace tulvo::online
