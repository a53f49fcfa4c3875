#include "tools/weather.hpp"

#include <gtest/gtest.h>

#include "core/i18n.hpp"

#include <mutex>

#include "os/fake/fake_os.hpp"
#include "os/linux/linux_os.hpp"
#include "support/fake_service.hpp"

namespace tulvo {
namespace {

// The readings are strings, not numbers, and the keys the tool has no use for must not disturb it.
constexpr const char* kLondon = R"({"current_condition":[{"temp_C":"12","temp_F":"54",
  "FeelsLikeC":"10","humidity":"82","windspeedKmph":"15",
  "weatherDesc":[{"value":"Partly cloudy"}],"extra":1}],"weather":[]})";

class WeatherTest : public ::testing::Test {
 protected:
  void SetUp() override {
    svc.server().Get(R"(/(.*))", [this](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mu);
      paths.push_back(req.path);
      formats.push_back(req.get_param_value("format"));
      auto it = bodies.find(req.path);
      if (it == bodies.end()) {
        res.status = 404;
        res.set_content("Unknown location", "text/plain");
        return;
      }
      res.set_content(it->second, "application/json");
    });
    svc.start();
  }
  std::shared_ptr<os::HttpClient> http = os::makeCurlHttpClient();
  // The server's threads and the test share these.
  std::mutex mu;
  std::map<std::string, std::string> bodies;
  std::vector<std::string> paths, formats;
  // Last, so its threads end before what they touch goes.
  test::FakeService svc;
};

TEST_F(WeatherTest, TwoItemsFromTheFirstCondition) {
  {
    std::lock_guard lock(mu);
    bodies["/London"] = kLondon;
    bodies["/new+york"] = kLondon;
  }
  auto items = weatherItems(*http, svc.url(), "London");
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].name, "12°C / 54°F — London");
  EXPECT_EQ(items[0].desc, "Partly cloudy • Feels like 10°C");
  EXPECT_EQ(items[0].path, "12°C");
  EXPECT_EQ(items[1].name, "💧 Humidity: 82%");
  EXPECT_EQ(items[1].desc, "Wind: 15 km/h");
  EXPECT_EQ(items[1].path, "82%");
  for (const auto& it : items) {
    EXPECT_EQ(it.icon, "web");
    EXPECT_EQ(it.category, "calc");
  }
  items = weatherItems(*http, svc.url(), " new york ");
  ASSERT_EQ(items.size(), 2u);
  EXPECT_EQ(items[0].name, "12°C / 54°F —  new york ");
  // httplib decodes "+" in the path as itself, so the raw form is what was sent.
  std::lock_guard lock(mu);
  EXPECT_EQ(paths.back(), "/new+york");
  EXPECT_EQ(formats.back(), "j1");
}

TEST_F(WeatherTest, FailureTexts) {
  {
    std::lock_guard lock(mu);
    bodies["/Empty"] = R"({"current_condition":[]})";
    bodies["/Missing"] = R"({"nearest_area":[]})";
    bodies["/Garbage"] = "<html>oops";
    bodies["/Typed"] = R"({"current_condition":[{"temp_C":12}]})";
    bodies["/Array"] = R"([1,2])";
    bodies["/NoDesc"] = R"({"current_condition":[{"temp_C":"1","temp_F":"34","FeelsLikeC":"-2",
        "humidity":"90","windspeedKmph":"3"}]})";
  }
  struct Case {
    const char* place;
    const char* desc;
  };
  const Case cases[] = {
      {"Narnia", "city not found: Narnia"},       {"Empty", "no weather data for Empty"},
      {"Missing", "no weather data for Missing"}, {"Garbage", "city not found: Garbage"},
      {"Typed", "city not found: Typed"},         {"Array", "city not found: Array"},
  };
  for (const auto& c : cases) {
    auto items = weatherItems(*http, svc.url(), c.place);
    ASSERT_EQ(items.size(), 1u) << c.place;
    EXPECT_EQ(items[0].name, "Weather unavailable");
    EXPECT_EQ(items[0].desc, c.desc);
    EXPECT_EQ(items[0].icon, "❌");
    EXPECT_EQ(items[0].category, "weather_error");
  }
  auto r = getWeather(*http, svc.url(), "NoDesc");
  ASSERT_TRUE(r);
  EXPECT_EQ((*r)[0].desc, " • Feels like -2°C");
}

TEST_F(WeatherTest, UnreachableServiceAndTimeout) {
  auto items = weatherItems(*http, "http://127.0.0.1:1", "London");
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].name, "Weather unavailable");
  // The user's words; libcurl's own text is in the log.
  EXPECT_EQ(items[0].desc, "The service could not be reached");

  // A stand-in whose host name resolves to nothing, as when offline.
  class Offline final : public os::HttpClient {
   public:
    Result<os::HttpResponse> send(const os::HttpRequest&) override {
      return fail("http: Couldn't resolve host name");
    }
  } offline;
  {
    i18n::LangScope ja(i18n::Lang::ja);
    auto off = weatherItems(offline, "https://w.example", "London");
    ASSERT_EQ(off.size(), 1u);
    EXPECT_EQ(off[0].name, "天気を取得できません");
    EXPECT_EQ(off[0].desc, "インターネットに接続されていません");
  }

  os::fake::FakeHttpClient fake;
  (void)getWeather(fake, "https://w.example", "Paris");
  ASSERT_EQ(fake.requests().size(), 1u);
  EXPECT_EQ(fake.requests()[0].url, "https://w.example/Paris?format=j1");
  EXPECT_EQ(fake.requests()[0].timeout, kWeatherTimeout);
}

// A blank becomes "+", so a literal plus has to become %2B or the two could not be told apart.
// Non-ASCII text is escaped byte by byte in UTF-8: "ã" is C3 A3.
TEST(WeatherEscapeTest, QueryComponent) {
  EXPECT_EQ(os::urlQueryEscape("new york"), "new+york");
  EXPECT_EQ(os::urlQueryEscape("a&b=c/d?"), "a%26b%3Dc%2Fd%3F");
  EXPECT_EQ(os::urlQueryEscape("são"), "s%C3%A3o");
  EXPECT_EQ(os::urlQueryEscape("a+b"), "a%2Bb");
}

}  // namespace
}  // namespace tulvo
