/*
 * Sends reports through ErrorReporter into a fake HTTP client and inspects the requests it
 * recorded. The service address and the sign-in token come from callbacks, so a test can change
 * them between reports. Each test calls drain before it reads the requests, so that pending
 * reports are finished.
 */
#include "base/errorreport.hpp"

#include <gtest/gtest.h>

#include "core/json.hpp"
#include "os/fake/fake_os.hpp"

namespace tulvo {
namespace {

TEST(ErrorReport, SendsMetadataAndBearerOnlyWhenSignedIn) {
  auto http = std::make_shared<os::fake::FakeHttpClient>();
  std::string token;
  ErrorReporter r2(http, [] { return std::string("https://svc.example"); }, [&] { return token; });
  r2.reportError("error", "boom",
                 {{"source_detail", "frontend"}, {"stack", "at x"}, {"version", "mine"}});
  // The reporter reads token by reference, so the first report must be finished before the token
  // is set, or it could carry the new one.
  r2.drain();
  token = "tok";
  r2.reportError("error", "again");
  r2.drain();
  auto reqs = http->requests();
  ASSERT_EQ(reqs.size(), 2u);
  EXPECT_EQ(reqs[0].url, "https://svc.example/api/errors");
  EXPECT_EQ(reqs[0].method, "POST");
  json body = json::parse(reqs[0].body);
  EXPECT_EQ(body["source"], "desktop");
  EXPECT_EQ(body["severity"], "error");
  EXPECT_EQ(body["message"], "boom");
  EXPECT_FALSE(body.contains("stack"));
  EXPECT_EQ(body["metadata"]["stack"], "at x");
  EXPECT_EQ(body["metadata"]["source_detail"], "frontend");
  EXPECT_EQ(body["metadata"]["version"], "mine") << "the caller's value wins";
  EXPECT_TRUE(body["metadata"].contains("os"));
  EXPECT_TRUE(body["metadata"].contains("arch"));
  // Gives an empty string when the header is absent, which is what the signed-out request must
  // show.
  auto hasAuth = [](const os::HttpRequest& q) {
    for (auto& [k, v] : q.headers)
      if (k == "Authorization") return v;
    return std::string();
  };
  EXPECT_EQ(hasAuth(reqs[0]), "");
  EXPECT_EQ(hasAuth(reqs[1]), "Bearer tok");
}

TEST(ErrorReport, NothingIsSentWithoutAConfiguredService) {
  auto http = std::make_shared<os::fake::FakeHttpClient>();
  ErrorReporter r(http, [] { return std::string(); }, [] { return std::string(); });
  r.reportError("error", "boom");
  r.reportPanic("crash", "stack");
  r.drain();
  EXPECT_TRUE(http->requests().empty());
}

}  // namespace
}  // namespace tulvo
