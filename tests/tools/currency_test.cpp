#include "tools/currency.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

#include "os/linux/linux_os.hpp"
#include "support/fake_service.hpp"

namespace tulvo {
namespace {

using namespace std::chrono_literals;

// A rates service on 127.0.0.1 whose answer the test can change, counting its requests.
class CurrencyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& srv = service_.server();
    srv.Get("/v6/latest/USD", [this](const httplib::Request&, httplib::Response& res) {
      ++hits_;
      std::lock_guard lock(mu_);
      res.set_content(body_, "application/json");
    });
    service_.start();
    base_ = service_.url();
  }

  void setBody(std::string b) {
    std::lock_guard lock(mu_);
    body_ = std::move(b);
  }

  std::unique_ptr<CurrencyConverter> make() {
    return std::make_unique<CurrencyConverter>(os::makeCurlHttpClient(), clock_, [this] {
      std::lock_guard lock(mu_);
      return base_;
    });
  }

  // The address of a service that has gone away: connections are refused.
  void goOffline() {
    std::string dead;
    {
      test::FakeService gone;  // started and stopped, so its port refuses connections
      gone.start();
      dead = gone.url();
    }
    std::lock_guard lock(mu_);
    base_ = dead;
  }

  std::string answer(CurrencyConverter& cc, const char* q) {
    auto r = cc.tryCurrency(q);
    if (!r) return "<none>";
    return r->error.empty() ? r->result : "<error: " + r->error + ">";
  }

  std::shared_ptr<FakeClock> clock_ = std::make_shared<FakeClock>();
  std::atomic<int> hits_{0};
  std::mutex mu_;
  std::string body_ =
      R"({"result":"success","rates":{"USD":1,"EUR":0.9,"GBP":0.8,"JPY":150,"BTC":0.000016,
          "CHF":0}})";
  std::string base_;
  // Last, so it stops serving before the data its handler reads is gone.
  test::FakeService service_;
};

TEST_F(CurrencyTest, ConvertsThroughTheDollar) {
  auto cc = make();
  const std::pair<const char*, const char*> cases[] = {
      {"100 usd to eur", "90.0000"},
      {"5000 usd to jpy", "750000.00"},
      {"1 jpy to usd", "0.006667"},
      {"100 EUR in GBP", "88.8889"},  // 0.8 / 0.9 × 100, checked with python3
      {"0.5 btc = usd", "31250.00"},
      {"100usd as eur", "90.0000"},
      {"100 usd into eur", "90.0000"},
  };
  for (const auto& [q, want] : cases) EXPECT_EQ(answer(*cc, q), want) << q;
  EXPECT_EQ(hits_, 1);  // one fetch serves them all

  auto c = cc->tryCurrency("100 usd to eur");
  ASSERT_TRUE(c.has_value());
  EXPECT_EQ(c->from, "USD");
  EXPECT_EQ(c->to, "EUR");
  EXPECT_DOUBLE_EQ(c->rate, 0.9);
  EXPECT_EQ(currencyItem(*c), (Item{"90.0000 EUR", "100 USD \u2192 EUR", "90.0000", "convert",
                                    "calc", "Currency", ""}));
}

TEST_F(CurrencyTest, RefusesWithoutTouchingTheNetwork) {
  auto cc = make();
  for (const char* q : {"0 usd to eur", "100 usd to xyz", "100 abc to usd", "10 cup to tsp",
                        "1.2.3 usd to eur", "100 usd eur", "100 usdx to eur"})
    EXPECT_EQ(answer(*cc, q), "<none>") << q;
  EXPECT_EQ(hits_, 0);
}

TEST_F(CurrencyTest, CachesForThirtyMinutes) {
  auto cc = make();
  EXPECT_EQ(answer(*cc, "1 usd to eur"), "0.900000");
  clock_->advance(29min);
  setBody(R"({"rates":{"EUR":0.5}})");
  EXPECT_EQ(answer(*cc, "1 usd to eur"), "0.900000");
  EXPECT_EQ(hits_, 1);
  clock_->advance(2min);
  EXPECT_EQ(answer(*cc, "1 usd to eur"), "0.500000");
  EXPECT_EQ(hits_, 2);
}

TEST_F(CurrencyTest, OfflineUsesOldRatesOrNothing) {
  auto cc = make();
  EXPECT_EQ(answer(*cc, "100 usd to eur"), "90.0000");
  clock_->advance(60min);
  goOffline();
  EXPECT_EQ(answer(*cc, "100 usd to eur"), "90.0000");

  auto fresh = make();  // never fetched: the pair is known, so the failure is answered
  // The row says what happened in the user's words; the fetch keeps the system's text.
  EXPECT_EQ(answer(*fresh, "100 usd to eur"), "<error: The service could not be reached>");
  auto r = fresh->fetchRates();
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().starts_with("network unavailable: http: ")) << r.error();
}

TEST_F(CurrencyTest, BadAnswersFailAndKeepTheCache) {
  auto cc = make();
  EXPECT_EQ(answer(*cc, "100 usd to eur"), "90.0000");
  clock_->advance(31min);
  const std::pair<const char*, const char*> bad[] = {
      {"<html>oops</html>", nullptr},
      {R"({"rates":{}})", "empty rates response"},
      {R"({"result":"error"})", "empty rates response"},
      {R"({"rates":{"EUR":"0.9"}})", nullptr},
      {R"([1,2])", nullptr},
  };
  for (const auto& [body, err] : bad) {
    setBody(body);
    EXPECT_TRUE(answer(*cc, "100 usd to eur").starts_with("<error: ")) << body;
    auto r = cc->fetchRates();
    ASSERT_FALSE(r.has_value()) << body;
    if (err) {
      EXPECT_EQ(r.error(), err);
    }
  }
  // The old rates are still there for when the network goes away.
  goOffline();
  EXPECT_EQ(answer(*cc, "100 usd to eur"), "90.0000");
}

TEST_F(CurrencyTest, RateErrors) {
  auto cc = make();
  EXPECT_EQ(cc->getRate("EUR", "NOK").error(), "unknown currency pair EUR/NOK");
  EXPECT_EQ(cc->getRate("CHF", "EUR").error(), "zero rate for CHF");
  EXPECT_DOUBLE_EQ(*cc->getRate("EUR", "CHF"), 0);
  EXPECT_DOUBLE_EQ(*cc->getRate("USD", "USD"), 1);
}

TEST_F(CurrencyTest, ConcurrentQueriesAgree) {
  auto cc = make();
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 8; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < 20; ++i)
        if (answer(*cc, "100 usd to eur") != "90.0000") ++wrong;
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(wrong, 0);
  EXPECT_GE(hits_, 1);
}

TEST(Currency, FormatsAndNames) {
  EXPECT_EQ(formatCurrencyResult(1000), "1000.00");
  EXPECT_EQ(formatCurrencyResult(999.99999), "1000.0000");
  EXPECT_EQ(formatCurrencyResult(1), "1.0000");
  EXPECT_EQ(formatCurrencyResult(0.5), "0.500000");
  EXPECT_EQ(currencyName("UZS").value_or(""), "Uzbekistani Som");
  EXPECT_FALSE(currencyName("usd").has_value());
  EXPECT_FALSE(currencyName("CUP").has_value());
}

}  // namespace
}  // namespace tulvo
