#include "tools/giphy.hpp"

#include <gtest/gtest.h>

#include <mutex>

#include "os/fake/fake_os.hpp"
#include "os/linux/linux_os.hpp"
#include "support/fake_service.hpp"

namespace tulvo {
namespace {

constexpr const char* kKey = "AIzaSyTEST-key-0123456789abcdefghijklmn";

constexpr const char* kResults = R"({"results":[
  {"id":"1","title":"Cat","content_description":"cat dancing","url":"https://t/v/1",
   "media_formats":{"tinygif":{"url":"https://m/1t.gif"},"gif":{"url":"https://m/1.gif"},
                    "mediumgif":{"url":"https://m/1m.gif"}}},
  {"id":"2","title":"","content_description":"","url":"https://t/v/2",
   "media_formats":{"gif":{"url":"https://m/2.gif"},"mediumgif":{"url":"https://m/2m.gif"}}},
  {"id":"3","title":"Only title","content_description":"","url":"https://t/v/3",
   "media_formats":{"tinygif":{"url":"https://m/3t.gif"},"gif":{"url":"https://m/3.gif"}}},
  {"id":"4","title":"No media","url":"https://t/v/4","media_formats":{}},
  {"id":"5","title":"Preview only","media_formats":{"tinygif":{"url":"https://m/5t.gif"}}}
],"next":"x"})";

class GiphyTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto handler = [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mu);
      paths.push_back(req.path);
      params.push_back(req.params);
      raw.push_back(req.target);
      res.set_content(body, "application/json");
    };
    svc.server().Get("/v2/search", handler);
    svc.server().Get("/v2/featured", handler);
    svc.start();
  }
  std::shared_ptr<os::HttpClient> http = os::makeCurlHttpClient();
  // The server's threads and the test share these.
  std::mutex mu;
  std::string body = kResults;
  std::vector<std::string> paths, raw;
  std::vector<httplib::Params> params;
  // Last, so its threads end before what they touch goes.
  test::FakeService svc;
};

TEST_F(GiphyTest, ResultsBecomeItems) {
  auto items = searchGiphy(*http, svc.url(), kKey, "cat dance");
  std::unique_lock lock(mu);
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_EQ(paths[0], "/v2/search");
  EXPECT_NE(raw[0].find("q=cat+dance"), std::string::npos) << raw[0];
  EXPECT_EQ(params[0].find("key")->second, kKey);
  EXPECT_EQ(params[0].find("limit")->second, "20");

  ASSERT_EQ(items.size(), 3u);
  const Item want[] = {
      {"cat dancing", "https://m/1t.gif", "https://m/1m.gif", "gif", "gif", "https://t/v/1", ""},
      {"GIF", "https://m/2m.gif", "https://m/2m.gif", "gif", "gif", "https://t/v/2", ""},
      {"Only title", "https://m/3t.gif", "https://m/3.gif", "gif", "gif", "https://t/v/3", ""},
  };
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(items[i], want[i]) << i;
}

TEST_F(GiphyTest, EmptyQueryAsksForFeatured) {
  (void)searchGiphy(*http, svc.url(), kKey, "");
  std::lock_guard lock(mu);
  ASSERT_EQ(paths.size(), 1u);
  EXPECT_EQ(paths[0], "/v2/featured");
  EXPECT_EQ(params[0].count("q"), 0u);
  EXPECT_EQ(params[0].find("limit")->second, "20");
}

TEST_F(GiphyTest, UnreadableAnswersGiveNothing) {
  for (const char* b :
       {"", "not json", "[]", R"({"results":"x"})", R"({"results":[1]})",
        R"({"results":[{"title":5}]})", R"({"results":[{"media_formats":[]}]})", R"({})", "null"}) {
    {
      std::lock_guard lock(mu);
      body = b;
    }
    EXPECT_TRUE(searchGiphy(*http, svc.url(), kKey, "x").empty()) << b;
  }
}

TEST(GiphyNetTest, UnreachableServiceGivesTheErrorItemWithoutTheKey) {
  auto http = os::makeCurlHttpClient();
  auto items = searchGiphy(*http, "http://127.0.0.1:1", kKey, "cat");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].name, "Failed to load GIFs");
  EXPECT_EQ(items[0].icon, "❌");
  EXPECT_EQ(items[0].category, "gif_error");
  EXPECT_FALSE(items[0].desc.empty());

  // An error text that quotes the address keeps the key out.
  class Echo final : public os::HttpClient {
   public:
    Result<os::HttpResponse> send(const os::HttpRequest& req) override {
      timeout = req.timeout;
      return fail("Get \"" + req.url + "\": dial tcp: refused");
    }
    std::chrono::milliseconds timeout{};
  } echo;
  items = searchGiphy(echo, "https://g.example", kKey, "cat");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].desc.find(kKey), std::string::npos) << items[0].desc;
  EXPECT_EQ(echo.timeout, kGifTimeout);
}

}  // namespace
}  // namespace tulvo
