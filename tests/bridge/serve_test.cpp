#include "bridge/http/serve.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "core/version.hpp"
#include "os/fake/fake_os.hpp"
#include "support/temp_home.hpp"

namespace tulvo {
namespace {

// Short, so the stalled-request test does not wait the real head time; long enough for every
// other client here to send its head on a busy machine.
constexpr std::chrono::milliseconds kHeadTime{2000};

const std::string versionReply = std::string("{\"result\":\"") + kVersion + "\"}";

class ServeTest : public test::TempHomeTest {
 protected:
  os::fake::FakeOs fakes;
  std::unique_ptr<App> app;
  // The shell is built on *app, so app is declared first and is destroyed after it.
  std::unique_ptr<HttpShell> shell;
  std::thread server;
  std::string address;

  void SetUp() override {
    app = std::make_unique<App>(fakes.os(), std::make_shared<FakeClock>(), Settings{},
                                AppOptions{tempHome.dataDir(), "/x", {}});
    shell = std::make_unique<HttpShell>(
        *app, ServeOptions{.token = "secret-token", .headTime = kHeadTime});
    address = *shell->bind();
    server = std::thread([this] { shell->run(); });
    httplib::Client c("127.0.0.1", shell->port());
    for (int i = 0; i < 500 && !c.Get("/", {{"Authorization", "Bearer secret-token"}}); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  void TearDown() override {
    shell->quit();
    server.join();
    app.reset();  // its threads may still emit into the shell until they end
  }
  httplib::Result post(const std::string& body,
                       httplib::Headers h = {{"Authorization", "Bearer secret-token"}}) {
    httplib::Client c("127.0.0.1", shell->port());
    return c.Post("/api/call", h, body, "application/json");
  }
};

TEST_F(ServeTest, StartAddressAndCallProtocol) {
  EXPECT_EQ(address, "http://127.0.0.1:" + std::to_string(shell->port()) + "/?token=secret-token");
  auto r = post(R"({"method":"GetVersion","args":[]})");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
  EXPECT_EQ(json::parse(r->body), (json{{"result", kVersion}}));
  r = post(R"({"method":"AddQuickAction","args":["a","b","c","/p",""]})");
  EXPECT_EQ(json::parse(r->body), (json{{"result", nullptr}}));
  r = post(R"({"method":"GetQuickActions","args":[]})");
  EXPECT_EQ(json::parse(r->body)["result"][0]["path"], "/p");
}

TEST_F(ServeTest, RefusesMissingTokenForeignHostAndForeignOrigin) {
  std::string body = R"({"method":"GetSettings","args":[]})";
  EXPECT_EQ(post(body, {})->status, 401);
  EXPECT_EQ(post(body, {{"Authorization", "Bearer wrong"}})->status, 401);
  EXPECT_EQ(
      post(body, {{"Authorization", "Bearer secret-token"}, {"Host", "evil.example:80"}})->status,
      403);
  EXPECT_EQ(
      post(body, {{"Authorization", "Bearer secret-token"}, {"Origin", "http://evil.example"}})
          ->status,
      403);
  std::string own = "http://127.0.0.1:" + std::to_string(shell->port());
  EXPECT_EQ(post(body, {{"Authorization", "Bearer secret-token"}, {"Origin", own}})->status, 200);
  httplib::Client c("127.0.0.1", shell->port());
  EXPECT_EQ(c.Get("/api/events")->status, 401);
}

// A cookie reaches every port of 127.0.0.1, so the token never travels in one: the page's files
// are served without it and no cookie is set or taken.
TEST_F(ServeTest, PageFilesNeedNoTokenAndNoCookieCarriesIt) {
  httplib::Client c("127.0.0.1", shell->port());
  for (const char* path : {"/?token=secret-token", "/index.html"}) {
    auto page = c.Get(path);
    ASSERT_TRUE(page) << path;
    EXPECT_EQ(page->status, 200) << path;
    EXPECT_FALSE(page->has_header("Set-Cookie")) << path;
    EXPECT_EQ(page->get_header_value("Content-Security-Policy"), "frame-ancestors 'none'");
  }
  EXPECT_EQ(c.Get("/index.html", {{"Host", "evil.example:80"}})->status, 403);
  // The plugin frames' loader is framed by the page, and by nothing else.
  auto loader = c.Get("/plugin-frame.html");
  ASSERT_TRUE(loader);
  EXPECT_EQ(loader->status, 200);
  EXPECT_EQ(loader->get_header_value("Content-Security-Policy"), "frame-ancestors 'self'");
  EXPECT_FALSE(loader->has_header("X-Frame-Options"));
  auto r = c.Post("/api/call", {{"Cookie", "tulvo_token=secret-token"}},
                  R"({"method":"GetVersion","args":[]})", "application/json");
  EXPECT_EQ(r->status, 401);
  EXPECT_EQ(c.Post("/index.html", "x", "text/plain")->status, 413);
}

TEST_F(ServeTest, MalformedCallsAnswerErrorsAndTheServerStaysUp) {
  const char* bodies[] = {"",
                          "not json",
                          "[]",
                          R"({"args":[]})",
                          R"({"method":5})",
                          R"({"method":"Nope","args":[]})",
                          R"({"method":"Search","args":"x"})"};
  for (const char* b : bodies) {
    auto r = post(b);
    ASSERT_TRUE(r) << b;
    EXPECT_TRUE(json::parse(r->body).contains("error")) << b;
  }
  EXPECT_EQ(json::parse(post(R"({"method":"GetVersion","args":[]})")->body)["result"], kVersion);
}

TEST_F(ServeTest, EventsReachTheStream) {
  httplib::Client c("127.0.0.1", shell->port());
  // Guards seen, which the reader thread appends to while the test thread searches it.
  std::mutex mu;
  std::string seen;
  std::thread reader([&] {
    c.Get("/api/events", {{"Authorization", "Bearer secret-token"}},
          [&](const char* data, size_t n) {
            std::lock_guard lk(mu);
            seen.append(data, n);
            // Returning false ends the request, and that is how the reader thread finishes once
            // the last expected event has arrived.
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

// A raw client socket, for clients that do not speak HTTP the way they should.
class RawClient {
 public:
  explicit RawClient(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    timeval tv{15, 0};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  }
  ~RawClient() { ::close(fd_); }
  bool connected() const { return connected_; }
  // The server ended the connection (an orderly close, not our own receive time-out).
  bool closedByPeer() const { return closedByPeer_; }
  bool send(std::string_view s) {
    return ::send(fd_, s.data(), s.size(), MSG_NOSIGNAL) == ssize_t(s.size());
  }
  // Reads until `until` shows up, the peer closes or 15 s pass.
  std::string readUntil(std::string_view until) {
    std::string got;
    char buf[4096];
    while (got.find(until) == std::string::npos) {
      auto n = ::recv(fd_, buf, sizeof buf, 0);
      if (n == 0) closedByPeer_ = true;
      if (n <= 0) break;
      got.append(buf, size_t(n));
    }
    return got;
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
  bool closedByPeer_ = false;
};

// Builds the bytes of one request. Lines passed in extra must end in CRLF, and an empty extra
// sends the request without a token.
std::string request(int port, const std::string& method, const std::string& path,
                    const std::string& body,
                    const std::string& extra = "Authorization: Bearer secret-token\r\n") {
  return method + " " + path + " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n" +
         extra + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Clients that hold connections open, trickle bytes, stream events or send absurd bodies must not
// keep the page's calls from being answered. The bound on each call only catches a hang.
TEST_F(ServeTest, HostileClientsNeverStarveAuthenticatedCalls) {
  const int port = shell->port();
  std::atomic<bool> stop{false};
  std::vector<std::thread> attackers;
  std::vector<std::unique_ptr<RawClient>> idle;
  for (int i = 0; i < 200; ++i) idle.push_back(std::make_unique<RawClient>(port));
  for (int i = 0; i < 8; ++i)
    attackers.emplace_back([&, i] {
      RawClient c(port);
      std::string head =
          "POST /api/call HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow-" + std::to_string(i) + ": ";
      for (size_t k = 0; !stop && c.send(std::string_view(&head[k % head.size()], 1)); ++k)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    });
  std::vector<std::unique_ptr<RawClient>> streams;
  for (int i = 0; i < 16; ++i) {
    streams.push_back(std::make_unique<RawClient>(port));
    ASSERT_TRUE(streams.back()->send(request(port, "GET", "/api/events", "")));
    EXPECT_NE(streams.back()->readUntil("\r\n\r\n").find("200 OK"), std::string::npos);
  }
  std::atomic<int> bigStatus{0};
  attackers.emplace_back([&] {
    RawClient c(port);
    std::string head =
        "POST /api/call HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
        "\r\nAuthorization: Bearer secret-token\r\nContent-Length: 104857600\r\n\r\n";
    c.send(head);
    std::string chunk(1 << 20, ' ');
    for (int k = 0; k < 100 && !stop && c.send(chunk); ++k) {}
    std::string reply = c.readUntil("\r\n\r\n");
    bigStatus = reply.find(" 413 ") != std::string::npos ? 413 : -1;
  });

  httplib::Client client("127.0.0.1", port);
  client.set_keep_alive(true);
  client.set_read_timeout(10, 0);
  client.set_connection_timeout(10, 0);
  httplib::Headers auth{{"Authorization", "Bearer secret-token"}};
  for (int i = 0; i < 20; ++i) {
    auto r =
        client.Post("/api/call", auth, R"({"method":"GetVersion","args":[]})", "application/json");
    ASSERT_TRUE(r) << "call " << i << " got no answer";
    EXPECT_EQ(json::parse(r->body)["result"], kVersion);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }

  // Hostile bodies from an authorised client are answered with errors, never obeyed or crashed on.
  std::string deep =
      R"({"method":"Search","args":[)" + std::string(50000, '[') + std::string(50000, ']') + "]}";
  auto r = client.Post("/api/call", auth, deep, "application/json");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 400);
  EXPECT_EQ(json::parse(r->body)["error"], "malformed request: JSON nested deeper than 256 levels");
  r = client.Post("/api/call", auth, "{\"method\":\"Search\",\"args\":[\"\xff\xfe\"]}",
                  "application/json");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 400);

  // The event streams still carry events to every reader.
  shell->emitEvent("auth-changed");
  for (auto& s : streams)
    EXPECT_NE(s->readUntil("auth-changed").find("event: auth-changed\n"), std::string::npos);

  stop = true;
  for (auto& t : attackers) t.join();
  EXPECT_EQ(bigStatus, 413);
  r = client.Post("/api/call", auth, R"({"method":"GetVersion","args":[]})", "application/json");
  ASSERT_TRUE(r);
  EXPECT_EQ(r->status, 200);
}

// At the bound on open connections the oldest idle one gives way, so a flood of silent sockets
// cannot lock a new page out; a request that stalls halfway is dropped after the head time.
TEST_F(ServeTest, ConnectionFloodAndHalfRequestsAreShedded) {
  const int port = shell->port();
  std::vector<std::unique_ptr<RawClient>> flood;
  for (int i = 0; i < 400; ++i) flood.push_back(std::make_unique<RawClient>(port));
  RawClient page(port);
  ASSERT_TRUE(
      page.send(request(port, "POST", "/api/call", R"({"method":"GetVersion","args":[]})")));
  EXPECT_NE(page.readUntil(kVersion).find(versionReply), std::string::npos);
  // The oldest of the flood was closed by the server.
  EXPECT_EQ(flood.front()->readUntil("never"), "");
  EXPECT_TRUE(flood.front()->closedByPeer());

  RawClient half(port);
  ASSERT_TRUE(half.send("POST /api/call HTTP/1.1\r\nHost: 127.0.0.1"));
  EXPECT_EQ(half.readUntil("never"), "");
  EXPECT_TRUE(half.closedByPeer()) << "dropped by the server within its head time";
}

// More callers at once than the connection bound: the extra ones wait in the kernel's queue and
// are all answered; none is accepted only to be reset.
TEST_F(ServeTest, CallsPastTheConnectionBoundWaitInsteadOfBeingReset) {
  const int port = shell->port();
  std::vector<std::unique_ptr<RawClient>> callers;
  for (int i = 0; i < 600; ++i) {
    callers.push_back(std::make_unique<RawClient>(port));
    ASSERT_TRUE(callers.back()->connected()) << i;
    ASSERT_TRUE(callers.back()->send(
        request(port, "POST", "/api/call", R"({"method":"GetVersion","args":[]})")))
        << i;
  }
  int answered = 0;
  for (auto& c : callers)
    if (c->readUntil(kVersion).find(versionReply) != std::string::npos) ++answered;
  EXPECT_EQ(answered, 600);
}

TEST_F(ServeTest, ProtocolEdgesAnswerClearly) {
  const int port = shell->port();
  struct Case {
    std::string raw;
    const char* status;
  } cases[] = {
      {request(port, "POST", "/api/call", R"({"method":"GetVersion","args":[]})"), " 200 "},
      {"GARBAGE\r\n\r\n", " 400 "},
      {"POST /api/call HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
           "\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
       " 411 "},
      {"POST /api/call HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
           "\r\nContent-Length: 5\r\nContent-Length: 6\r\n\r\n",
       " 400 "},
      {"GET / HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
           "\r\nX: " + std::string(20000, 'a') + "\r\n\r\n",
       " 431 "},
      {request(port, "DELETE", "/api/call", ""), " 405 "},
      // Refused at its head: a client without the token never gets its body held in memory.
      {"POST /api/call HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
           "\r\nContent-Length: 30000000\r\n\r\n",
       " 401 "},
      {request(port, "GET", "/nope.txt", ""), " 404 "},
      {request(port, "GET", "/?token=secret-token", "", ""), " 200 "},
      {request(port, "GET", "/?token=secret%2Dtoken", "", ""), " 200 "},  // percent-encoded
  };
  for (const auto& c : cases) {
    RawClient raw(port);
    ASSERT_TRUE(raw.send(c.raw));
    std::string reply = raw.readUntil("\r\n\r\n");
    EXPECT_NE(reply.substr(0, 20).find(c.status), std::string::npos)
        << c.raw.substr(0, 80) << " -> " << reply;
  }
  // Two requests sent back to back on one connection are answered in order.
  RawClient pipe(port);
  std::string body = R"({"method":"GetVersion","args":[]})";
  ASSERT_TRUE(pipe.send(request(port, "POST", "/api/call", body) +
                        request(port, "POST", "/api/call", body,
                                "Authorization: Bearer secret-token\r\nConnection: close\r\n")));
  std::string both = pipe.readUntil("never");
  size_t first = both.find(versionReply);
  ASSERT_NE(first, std::string::npos) << both;
  EXPECT_NE(both.find(versionReply, first + 1), std::string::npos) << both;
  EXPECT_NE(both.find("Connection: close"), std::string::npos);
}

}  // namespace
}  // namespace tulvo
