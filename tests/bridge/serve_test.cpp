#include "bridge/http/serve.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <mutex>
#include <thread>

#include "os/fake/fake_os.hpp"
#include "support/temp_home.hpp"

namespace tulvo {
namespace {

class ServeTest : public test::TempHomeTest {
 protected:
  os::fake::FakeOs fakes;
  std::unique_ptr<App> app;
  std::unique_ptr<HttpShell> shell;
  std::thread server;
  std::string address;

  void SetUp() override {
    app = std::make_unique<App>(fakes.os(), std::make_shared<FakeClock>(), Settings{},
                                AppOptions{tempHome.dataDir(), "/x", {}});
    shell = std::make_unique<HttpShell>(*app, ServeOptions{0, "secret-token"});
    address = *shell->bind();
    server = std::thread([this] { shell->run(); });
    httplib::Client c("127.0.0.1", shell->port());
    for (int i = 0; i < 500 && !c.Get("/", {{"Authorization", "Bearer secret-token"}}); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  void TearDown() override {
    shell->quit();
    server.join();
  }
  httplib::Result post(const std::string& body, httplib::Headers h = {{"Authorization", "Bearer secret-token"}}) {
    httplib::Client c("127.0.0.1", shell->port());
    return c.Post("/api/call", h, body, "application/json");
  }
};

TEST_F(ServeTest, StartAddressAndCallProtocol) {
  EXPECT_EQ(address, "http://127.0.0.1:" + std::to_string(shell->port()) + "/?token=secret-token");
  auto r = post(R"({"method":"GetVersion","args":[]})");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(json::parse(r->body), (json{{"result", "1.9.3"}}));
  r = post(R"({"method":"AddQuickAction","args":["a","b","c","/p",""]})");
  EXPECT_EQ(json::parse(r->body), (json{{"result", nullptr}}));
  r = post(R"({"method":"GetQuickActions","args":[]})");
  EXPECT_EQ(json::parse(r->body)["result"][0]["path"], "/p");
}

TEST_F(ServeTest, RefusesMissingTokenForeignHostAndForeignOrigin) {
  std::string body = R"({"method":"GetSettings","args":[]})";
  EXPECT_EQ(post(body, {})->status, 401);
  EXPECT_EQ(post(body, {{"Authorization", "Bearer wrong"}})->status, 401);
  EXPECT_EQ(post(body, {{"Authorization", "Bearer secret-token"}, {"Host", "evil.example:80"}})->status, 403);
  EXPECT_EQ(post(body, {{"Authorization", "Bearer secret-token"}, {"Origin", "http://evil.example"}})->status,
            403);
  std::string own = "http://127.0.0.1:" + std::to_string(shell->port());
  EXPECT_EQ(post(body, {{"Authorization", "Bearer secret-token"}, {"Origin", own}})->status, 200);
  httplib::Client c("127.0.0.1", shell->port());
  EXPECT_EQ(c.Get("/index.html")->status, 401);
}

TEST_F(ServeTest, CookieFromStartAddressAuthorisesThePage) {
  httplib::Client c("127.0.0.1", shell->port());
  auto page = c.Get("/?token=secret-token");
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  std::string cookie = page->get_header_value("Set-Cookie");
  EXPECT_NE(cookie.find("SameSite=Strict"), std::string::npos);
  EXPECT_NE(cookie.find("HttpOnly"), std::string::npos);
  auto r = c.Post("/api/call", {{"Cookie", "tulvo_token=secret-token"}},
                  R"({"method":"GetVersion","args":[]})", "application/json");
  EXPECT_EQ(r->status, 200);
}

TEST_F(ServeTest, MalformedCallsAnswerErrorsAndTheServerStaysUp) {
  const char* bodies[] = {"", "not json", "[]", R"({"args":[]})", R"({"method":5})",
                          R"({"method":"Nope","args":[]})", R"({"method":"Search","args":"x"})"};
  for (const char* b : bodies) {
    auto r = post(b);
    ASSERT_TRUE(r) << b;
    EXPECT_TRUE(json::parse(r->body).contains("error")) << b;
  }
  EXPECT_EQ(json::parse(post(R"({"method":"GetVersion","args":[]})")->body)["result"], "1.9.3");
}

TEST_F(ServeTest, EventsReachTheStream) {
  httplib::Client c("127.0.0.1", shell->port());
  std::mutex mu;
  std::string seen;
  std::thread reader([&] {
    c.Get("/api/events", {{"Authorization", "Bearer secret-token"}},
          [&](const char* data, size_t n) {
            std::lock_guard lk(mu);
            seen.append(data, n);
            return seen.find("auth-changed") == std::string::npos;
          });
  });
  auto has = [&](const char* what) {
    std::lock_guard lk(mu);
    return seen.find(what) != std::string::npos;
  };
  // Events sent before the stream is open are not replayed: repeat the first until it arrives.
  for (int i = 0; i < 1000 && !has("event: clipboard-changed\n"); ++i) {
    shell->emitEvent("clipboard-changed");
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  shell->emitEvent("auth-changed");
  if (!has("event: clipboard-changed\n")) c.stop();  // never opened: end the reader, fail below
  reader.join();
  EXPECT_TRUE(has("event: clipboard-changed\n"));
  EXPECT_TRUE(has("event: auth-changed\n"));
}

}  // namespace
}  // namespace tulvo
