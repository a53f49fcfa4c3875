#include "tools/speedtest.hpp"

#include <chrono>
#include <cmath>
#include <optional>

#include "core/i18n.hpp"
#include "core/user_error.hpp"

namespace tulvo {

namespace {

using steady = std::chrono::steady_clock;
// Long enough for a slow line to finish; the service itself sets no limit.
constexpr std::chrono::seconds kPingTimeout{15}, kTransferTimeout{120};

std::string joinUrl(std::string base, const char* path) {
  while (base.ends_with("/")) base.pop_back();
  return base + path;
}

// Why a step failed, in the words the page shows; empty when it worked.
std::string failure(const Result<os::HttpResponse>& r) {
  if (!r) return userFailure("speedtest", r.error());  // the system's text goes to the log
  if (r->status < 200 || r->status >= 300) return "HTTP " + std::to_string(r->status);
  return "";
}

struct Timed {
  os::HttpResponse response;
  steady::duration took;
};

// Sends `req` and times it; nullopt, with the failure in `*error`, when it failed.
std::optional<Timed> timedSend(os::HttpClient& http, const os::HttpRequest& req,
                               std::string* error) {
  auto start = steady::now();
  auto r = http.send(req);
  if (std::string why = failure(r); !why.empty()) {
    if (error) *error = why;
    return std::nullopt;
  }
  return Timed{std::move(*r), steady::now() - start};
}

double seconds(steady::duration d) { return std::chrono::duration<double>(d).count(); }

}  // namespace

// 12.36 becomes 124.1 after scaling and adding a half, then 124, then 12.4.
double roundTenth(double v) { return std::floor(v * 10.0 + 0.5) / 10.0; }

double downloadMbps(uint64_t bytes, double secs) {
  if (secs <= 0 || bytes == 0) return 0;
  // Bytes to megabits per second: 25,000,000 bytes in 4 s are 200 megabits, so 50.0.
  return roundTenth(8.0 * double(bytes) / 1'000'000.0 / secs);
}

// The 40 is the megabits in measureUpload's 5,000,000-byte body, so the two must change together.
// 3 s gives 13.3.
double uploadMbps(double secs) { return secs > 0 ? roundTenth(40.0 / secs) : 0; }

int measurePing(os::HttpClient& http, const std::string& base, std::string* error) {
  os::HttpRequest req;
  req.method = "HEAD";
  req.url = joinUrl(base, "/cdn-cgi/trace");
  req.timeout = kPingTimeout;
  auto t = timedSend(http, req, error);
  if (!t) return -1;
  return int(std::chrono::duration_cast<std::chrono::milliseconds>(t->took).count());
}

double measureDownload(os::HttpClient& http, const std::string& base, std::string* error) {
  os::HttpRequest req;
  req.url = joinUrl(base, "/__down?bytes=25000000");
  req.timeout = kTransferTimeout;
  req.discardBody = true;
  auto t = timedSend(http, req, error);
  return t ? downloadMbps(t->response.bodyBytes, seconds(t->took)) : 0;
}

double measureUpload(os::HttpClient& http, const std::string& base, std::string* error) {
  os::HttpRequest req;
  req.method = "POST";
  req.url = joinUrl(base, "/__up");
  req.headers = {{"Content-Type", "application/octet-stream"}};
  req.body.assign(5'000'000, 'x');
  req.timeout = kTransferTimeout;
  req.discardBody = true;
  auto t = timedSend(http, req, error);
  return t ? uploadMbps(seconds(t->took)) : 0;
}

SpeedTestResult runSpeedTest(os::HttpClient& http, const std::string& base) {
  SpeedTestResult r;
  std::string ping, down, up;
  r.ping = measurePing(http, base, &ping);
  r.download = measureDownload(http, base, &down);
  r.upload = measureUpload(http, base, &up);
  r.status = "done";
  // A figure of a failed step is no measurement: the error says which steps failed and why.
  for (auto [step, why] : {std::pair{"ping", &ping}, {"download", &down}, {"upload", &up}}) {
    if (why->empty()) continue;
    if (!r.error.empty()) r.error += "; ";
    r.error += std::string(step) + ": " + *why;
  }
  return r;
}

std::vector<Item> getSpeedTestItems() {
  return {Item{i18n::tx(i18n::Text::speedTest), i18n::tx(i18n::Text::speedTestDesc), "speedtest",
               "network", "action", "", ""}};
}

}  // namespace tulvo
