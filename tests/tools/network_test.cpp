#include "tools/network.hpp"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <mutex>

#include <chrono>
#include <mutex>
#include <thread>

#include "os/fake/fake_os.hpp"
#include "os/linux/linux_os.hpp"
#include "support/fake_service.hpp"
#include "tools/speedtest.hpp"
#include "tools/webutils.hpp"

namespace tulvo {
namespace {

using namespace std::chrono_literals;

os::NetInterface iface(std::string name, bool up, bool loop, std::vector<uint8_t> mac,
                       std::vector<os::NetAddress> addrs) {
  return os::NetInterface{std::move(name), up, loop, std::move(mac), std::move(addrs)};
}

TEST(Network, ItemsOfAWifiMachine) {
  os::fake::FakeNetwork net;
  net.ifaces = {iface("lo", true, true, {}, {{"127.0.0.1", false}, {"::1", true}}),
                iface("WLAN", true, false, {0xAA, 0xBB, 0x0C, 0x01, 0x02, 0x03},
                      {{"192.168.1.20", false}, {"fe80::1", true}, {"::ffff:10.0.0.5", true}}),
                iface("eth1", false, false, {1, 2, 3, 4, 5, 6}, {})};
  NetworkInfo info;
  info.localIPs = localIPv4Addresses(net.ifaces);
  EXPECT_EQ(info.localIPs, (std::vector<std::string>{"192.168.1.20", "10.0.0.5"}));
  info.hostname = "DESKTOP-1";
  applyGeoAnswer(
      info, R"({"ip":"203.0.113.7","city":"Lyon","country_name":"France","org":"AS3215 Orange"})");
  auto items = networkItems(info, net.ifaces);
  std::vector<std::pair<std::string, std::string>> got;
  for (const auto& i : items) {
    got.emplace_back(i.name, i.desc);
    EXPECT_EQ(i.icon, "network");
    EXPECT_EQ(i.category, "network");
  }
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{
                     {"192.168.1.20", "Local IP Address"},
                     {"10.0.0.5", "Local IP Address"},
                     {"203.0.113.7", "Public IP • Lyon, France"},
                     {"AS3215 Orange", "Internet Service Provider"},
                     {"DESKTOP-1", "Computer Name"},
                     {"WLAN (Wi-Fi)", "MAC: aa:bb:0c:01:02:03"}}));
  EXPECT_EQ(items.back().path, "aa:bb:0c:01:02:03");
  // Without a city the public address has the plain description.
  NetworkInfo bare;
  applyGeoAnswer(bare, R"({"ip":"203.0.113.7","country_name":"France"})");
  EXPECT_EQ(bare.location, "");
  EXPECT_EQ(networkItems(bare, {})[0].desc, "Public IP Address");
  // The kernel's record, not the name, says Wi-Fi ("wlp2s0" holds none of the name's words).
  os::NetInterface wlp{"wlp2s0", true, false, {1, 2, 3, 4, 5, 6}, {}, true};
  EXPECT_EQ(networkItems({}, {wlp}).back().name, "wlp2s0 (Wi-Fi)");
  // The default service's own answer: the country as its code.
  NetworkInfo coded;
  applyGeoAnswer(coded, R"({"ip":"203.0.113.7","city":"Oslo","country":"NO","org":"AS2119"})");
  EXPECT_EQ(coded.location, "Oslo, Norway");
  EXPECT_EQ(countryName("XX"), "XX");
  EXPECT_EQ(countryName("Norway"), "Norway");
}

TEST(Network, PublicIdentityFromTheGeoServiceAndWithoutIt) {
  test::FakeService geo;
  std::mutex mu;  // the server thread writes, the test reads
  std::string seenPath;
  geo.server().Get("/json/", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lock(mu);
    seenPath = req.path;
    res.set_content(
        R"({"ip":"198.51.100.1","city":"Oslo","country_name":"Norway","org":"Telenor"})",
        "application/json");
  });
  geo.start();
  os::fake::FakeNetwork net;
  auto http = os::makeCurlHttpClient();
  auto info = getNetworkInfo(net, "host1", http, geo.url());
  {
    std::lock_guard lock(mu);
    EXPECT_EQ(seenPath, "/json/");
  }
  EXPECT_EQ(info.publicIP, "198.51.100.1");
  EXPECT_EQ(info.location, "Oslo, Norway");
  EXPECT_EQ(info.isp, "Telenor");
  EXPECT_EQ(info.hostname, "host1");

  // A service that accepts but never answers: the request's limit ends the wait.
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(fd, 4), 0);
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  auto silent =
      getNetworkInfo(net, "host1", http, "http://127.0.0.1:" + std::to_string(ntohs(a.sin_port)),
                     std::chrono::milliseconds(300));
  close(fd);
  EXPECT_EQ(silent.publicIP, "");
  EXPECT_EQ(silent.location, "");
}

TEST(Network, StatsListAdaptersAndTheBusiestPeers) {
  os::fake::FakeNetwork net;
  net.linkList = std::vector<os::NetLink>{{"eth0", "1 Gbps", "Up"}};
  std::vector<os::TcpEntry> tcp;
  auto conn = [](std::string remote, os::TcpState st = os::TcpState::kEstablished) {
    return os::TcpEntry{"10.0.0.2", 5000, std::move(remote), 443, st, 0};
  };
  for (int i = 0; i < 3; ++i) tcp.push_back(conn("1.1.1.1"));
  tcp.push_back(conn("2.2.2.2"));
  for (int i = 0; i < 2; ++i) tcp.push_back(conn("3.3.3.3"));
  tcp.push_back(conn("9.9.9.9", os::TcpState::kListen));
  for (const char* r : {"4.4.4.4", "5.5.5.5", "6.6.6.6"}) tcp.push_back(conn(r));
  net.tcp = tcp;
  auto items = getNetworkStats(net);
  ASSERT_EQ(items.size(), 6u);
  EXPECT_EQ(items[0].name, "eth0 — 1 Gbps");
  EXPECT_EQ(items[0].desc, "Up");
  EXPECT_EQ(items[0].icon, "🌐");
  EXPECT_EQ(items[1].name, "3 connections → 1.1.1.1");
  EXPECT_EQ(items[1].desc, "Active TCP");
  EXPECT_EQ(items[2].name, "2 connections → 3.3.3.3");
  EXPECT_EQ(items[3].name, "1 connections → 2.2.2.2");
  EXPECT_EQ(items[5].name, "1 connections → 5.5.5.5");

  net.linkList = fail("permission denied");
  net.tcp = std::vector<os::TcpEntry>{};
  items = getNetworkStats(net);
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].name, "Network info unavailable");
  EXPECT_EQ(items[0].desc, "permission denied");
  net.linkList = std::vector<os::NetLink>{};
  EXPECT_EQ(getNetworkStats(net)[0].name, "No active adapters");
}

TEST(Network, DnsRecordsInOrderAndNoRecords) {
  os::fake::FakeNetwork net;
  net.hosts["example.org"] = {"93.184.216.34", "2606:2800::1"};
  net.ns["example.org"] = {"a.iana-servers.net."};
  std::string longTxt(79, 'a');
  longTxt += "é…";  // the 80-byte cut falls inside "é"
  net.txt["example.org"] = {"v=spf1 -all", longTxt};
  auto items = dnsLookup(net, "  example.org ");
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[0].desc, "A/AAAA record");
  EXPECT_EQ(items[1].name, "2606:2800::1");
  EXPECT_EQ(items[2].name, "a.iana-servers.net");
  EXPECT_EQ(items[2].desc, "NS record");
  EXPECT_EQ(items[3].name, "v=spf1 -all");
  EXPECT_EQ(items[4].name, std::string(79, 'a') + "…");
  net.mx["mail.test"] = {{"mx1.mail.test.", 10}};
  items = dnsLookup(net, "mail.test");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].name, "mx1.mail.test");
  EXPECT_EQ(items[0].desc, "MX (priority 10)");
  EXPECT_EQ(items[0].icon, "📧");
  items = dnsLookup(net, "nothing.invalid");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].name, "No records found");
  EXPECT_EQ(items[0].desc, "nothing.invalid");
  EXPECT_EQ(items[0].icon, "❌");
}

TEST(Network, RealResolverAnswersLocalhost) {
  auto net = os::makeLinuxNetwork();
  auto items = dnsLookup(*net, "localhost");
  ASSERT_FALSE(items.empty());
  EXPECT_NE(items[0].name, "No records found");
}

// Answers a fixed result and records the addresses it was asked to echo.
struct FakePinger final : os::Pinger {
  os::EchoResult result;
  std::vector<std::string> asked;
  os::EchoResult echo(const std::string& address, std::chrono::milliseconds) override {
    asked.push_back(address);
    return result;
  }
};

TEST(Network, PingEchoesTheFirstIPv4AddressOverIcmp) {
  os::fake::FakeNetwork net;
  net.hosts["example.test"] = {"2001:db8::1", "10.1.1.1"};
  FakePinger icmp;
  icmp.result = {os::EchoResult::Kind::kReply, 420us, ""};
  auto items = pingHost(net, &icmp, " example.test ");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].name, "example.test — <1ms");
  EXPECT_EQ(items[0].desc, "ICMP echo · 10.1.1.1");
  EXPECT_EQ(items[0].icon, "🟢");
  EXPECT_EQ(icmp.asked, std::vector<std::string>{"10.1.1.1"});
  EXPECT_TRUE(net.dialed.empty());
  icmp.result = {os::EchoResult::Kind::kReply, 4250us, ""};
  EXPECT_EQ(pingHost(net, &icmp, "example.test")[0].name, "example.test — 4.2ms");
  icmp.result = {os::EchoResult::Kind::kReply, 23456us, ""};
  EXPECT_EQ(pingHost(net, &icmp, "example.test")[0].name, "example.test — 23ms");

  // No reply is ICMP's answer: no TCP probe stands in for it.
  icmp.result = {os::EchoResult::Kind::kNoReply, {}, "no echo reply within 3000 ms"};
  items = pingHost(net, &icmp, "example.test");
  EXPECT_EQ(items[0].name, "example.test — unreachable");
  EXPECT_EQ(items[0].desc, "ICMP echo to 10.1.1.1: no echo reply within 3000 ms");
  EXPECT_TRUE(net.dialed.empty());

  items = pingHost(net, &icmp, "nowhere.test");
  EXPECT_EQ(items[0].name, "nowhere.test — unreachable");
  EXPECT_EQ(items[0].desc, "lookup nowhere.test: no such host");
}

TEST(Network, PingFallsBackToALabelledTcpProbe) {
  os::fake::FakeNetwork net;
  net.hosts["secure.test"] = {"10.1.1.1"};
  net.errors["secure.test:80"] = "i/o timeout";
  net.open["secure.test:443"] = 42ms;
  FakePinger icmp;
  icmp.result = {os::EchoResult::Kind::kUnavailable, {}, "not allowed"};
  auto items = pingHost(net, &icmp, "secure.test");
  EXPECT_EQ(items[0].name, "secure.test — 42ms");
  EXPECT_EQ(items[0].desc, "TCP connect to port 443 · 10.1.1.1 (no ICMP: not allowed)");
  EXPECT_EQ(net.dialed, (std::vector<std::string>{"secure.test:80", "secure.test:443"}));

  // Without a pinger; a refusal is the host answering, a time-out on both ports is not.
  net.hosts["up.test"] = {"10.2.2.2"};
  items = pingHost(net, nullptr, "up.test");
  EXPECT_EQ(items[0].icon, "🟢");
  EXPECT_EQ(items[0].desc, "TCP port 80 refused: the host answered · 10.2.2.2");
  net.errors["down.test:80"] = net.errors["down.test:443"] = "i/o timeout";
  items = pingHost(net, nullptr, "down.test");
  EXPECT_EQ(items[0].name, "down.test — unreachable");
  EXPECT_EQ(items[0].desc, "TCP connect to ports 80 and 443: dial tcp down.test:443: i/o timeout");
  EXPECT_EQ(items[0].icon, "🔴");

  // A port asks for that port alone, never ICMP.
  net.dialed.clear();
  icmp.asked.clear();
  net.open["127.0.0.1:8080"] = 1ms;
  items = pingHost(net, &icmp, "127.0.0.1:8080");
  EXPECT_EQ(items[0].name, "127.0.0.1:8080 — 1ms");
  EXPECT_EQ(net.dialed, (std::vector<std::string>{"127.0.0.1:8080"}));
  EXPECT_TRUE(icmp.asked.empty());
}

TEST(Network, RealConnectReachesAListenerAndReportsARefusal) {
  test::FakeService svc;
  svc.start();
  std::string port = svc.url().substr(svc.url().rfind(':') + 1);
  auto net = os::makeLinuxNetwork();
  auto up = pingHost(*net, nullptr, "127.0.0.1:" + port);
  EXPECT_EQ(up[0].icon, "🟢") << up[0].name << " " << up[0].desc;
  EXPECT_EQ(up[0].desc, "TCP connect to port " + port + " · 127.0.0.1");
  auto t = net->tcpConnect("127.0.0.1", 1, 1s);
  ASSERT_FALSE(t);
  EXPECT_EQ(t.error(), "dial tcp 127.0.0.1:1: connect: Connection refused");
}

class HttpTool : public ::testing::Test {
 protected:
  void SetUp() override {
    svc.server().Get("/hello", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lk(mu);
      agent = req.get_header_value("User-Agent");
      res.set_content(std::string(300, 'b'), "text/plain");
    });
    svc.server().Get("/moved", [](const httplib::Request&, httplib::Response& res) {
      res.set_redirect("/hello");
    });
    svc.server().Delete("/thing", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lk(mu);
      method = req.method;
      res.status = 404;
    });
    svc.start();
  }
  std::shared_ptr<os::HttpClient> http = os::makeCurlHttpClient();
  std::mutex mu;  // the server's threads set these
  std::string agent, method;
  std::string seen(const std::string& field) {
    std::lock_guard lk(mu);
    return field;
  }
  test::FakeService svc;
};

TEST_F(HttpTool, StatusContentTypeAndBodyCut) {
  auto items = simpleHTTPRequest(*http, "get", svc.url() + "/moved");
  ASSERT_EQ(items.size(), 3u);
  EXPECT_TRUE(items[0].name.starts_with("200 OK (")) << items[0].name;
  EXPECT_TRUE(items[0].name.ends_with("ms)"));
  EXPECT_EQ(items[0].desc, "get " + svc.url() + "/moved");
  EXPECT_EQ(items[0].category, "calc");
  EXPECT_EQ(items[1].name, "text/plain");
  EXPECT_EQ(items[1].desc, "Content-Type");
  EXPECT_EQ(items[2].name, std::string(200, 'b') + "…");
  EXPECT_EQ(items[2].desc, "Response body (truncated)");
  EXPECT_EQ(seen(agent), "Tulvo/1.0");

  items = simpleHTTPRequest(*http, "DELETE", svc.url() + "/thing");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_TRUE(items[0].name.starts_with("404 Not Found (")) << items[0].name;
  EXPECT_EQ(seen(method), "DELETE");
}

TEST_F(HttpTool, FailuresAndBadRequests) {
  auto items = simpleHTTPRequest(*http, "GET", "http://127.0.0.1:1/");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].name, "Request failed");
  EXPECT_FALSE(items[0].desc.empty());
  items = simpleHTTPRequest(*http, "GET", "ftp://example.org/");
  EXPECT_EQ(items[0].name, "Invalid URL");
  items = simpleHTTPRequest(*http, "GET", "http://");
  EXPECT_EQ(items[0].name, "Invalid URL");
  // A bare host gets https:// in front (shown in the description).
  items = simpleHTTPRequest(*http, "head", "127.0.0.1:1");
  EXPECT_EQ(items[0].name, "Request failed");
}

TEST(SpeedTest, RatesFromBytesAndTimes) {
  EXPECT_EQ(downloadMbps(25'000'000, 2.5), 80.0);
  EXPECT_EQ(uploadMbps(4.0), 10.0);
  EXPECT_EQ(downloadMbps(0, 1.0), 0.0);
  EXPECT_EQ(uploadMbps(0), 0.0);
  EXPECT_EQ(roundTenth(12.25), 12.3);
  EXPECT_EQ(roundTenth(12.24), 12.2);
}

TEST(SpeedTest, AgainstAFakeServiceAndWithoutOne) {
  std::mutex mu;  // the server's threads set these
  std::string downBytes, upType;
  size_t upSize = 0;
  bool head = false;
  test::FakeService svc;
  svc.server().Get("/cdn-cgi/trace", [&](const httplib::Request& req, httplib::Response& res) {
    // The ping is the time this answer takes: never less than the pause.
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
    std::lock_guard lk(mu);
    head = req.method == "HEAD";
    res.set_content("ok", "text/plain");
  });
  svc.server().Get("/__down", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lk(mu);
    downBytes = req.get_param_value("bytes");
    res.set_content(std::string(2'000'000, '0'), "application/octet-stream");
  });
  svc.server().Post("/__up", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lk(mu);
    upSize = req.body.size();
    upType = req.get_header_value("Content-Type");
    res.set_content("", "text/plain");
  });
  svc.start();
  auto http = os::makeCurlHttpClient();
  auto r = runSpeedTest(*http, svc.url());
  std::unique_lock lk(mu);
  EXPECT_TRUE(head);
  EXPECT_EQ(downBytes, "25000000");
  EXPECT_EQ(upSize, 5'000'000u);
  EXPECT_EQ(upType, "application/octet-stream");
  EXPECT_GE(r.ping, 40);
  EXPECT_GT(r.download, 0);
  EXPECT_GT(r.upload, 0);
  EXPECT_EQ(r.status, "done");
  EXPECT_EQ(toJsonValue(r).dump().find("error"), std::string::npos);

  auto none = runSpeedTest(*http, "http://127.0.0.1:1");
  EXPECT_EQ(none.ping, -1);
  EXPECT_EQ(none.download, 0);
  EXPECT_EQ(none.upload, 0);
  EXPECT_EQ(none.status, "done");
}

// A request without a body claims no content type (curl would call it a form).
TEST(Network, ABodylessPostSendsNoContentType) {
  test::FakeService svc;
  std::mutex mu;
  std::string type = "unset";
  svc.server().Post("/p", [&](const httplib::Request& req, httplib::Response& res) {
    std::lock_guard lk(mu);
    type = req.get_header_value("Content-Type");
    res.set_content("ok", "text/plain");
  });
  svc.start();
  auto http = os::makeCurlHttpClient();
  auto items = simpleHTTPRequest(*http, "post", svc.url() + "/p");
  ASSERT_FALSE(items.empty());
  EXPECT_TRUE(items[0].name.starts_with("200 ")) << items[0].name;
  std::lock_guard lk(mu);
  EXPECT_EQ(type, "");
}

// A service that answers 404 measured nothing: no figure, and the error says which step and why.
TEST(SpeedTest, AStatusOutsideTwoHundredIsAFailedStep) {
  test::FakeService svc;
  svc.server().Get("/cdn-cgi/trace", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("ok", "text/plain");
  });
  svc.server().Get("/__down", [](const httplib::Request&, httplib::Response& res) {
    res.status = 404;
    res.set_content(std::string(100'000, '0'), "text/plain");
  });
  svc.server().Post("/__up",
                    [](const httplib::Request&, httplib::Response& res) { res.status = 503; });
  svc.start();
  auto http = os::makeCurlHttpClient();
  auto r = runSpeedTest(*http, svc.url());
  EXPECT_GE(r.ping, 0);
  EXPECT_EQ(r.download, 0);
  EXPECT_EQ(r.upload, 0);
  EXPECT_EQ(r.status, "done");
  EXPECT_EQ(r.error, "download: HTTP 404; upload: HTTP 503");
  auto none = runSpeedTest(*http, "http://127.0.0.1:1");
  EXPECT_TRUE(none.error.starts_with("ping: The service could not be reached")) << none.error;
}

}  // namespace
}  // namespace tulvo
