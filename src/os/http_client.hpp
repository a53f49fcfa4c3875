#pragma once
// Blocking HTTP(S) client with a total time-out per request. Safe to use from many threads.
//
// Threads: any thread, concurrently.
// Absent: always present; transport failures are errors. A tool given a null client answers its
// "network unavailable" error.
#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.hpp"

namespace tulvo::os {

struct HttpRequest {
  std::string method = "GET";
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::chrono::milliseconds timeout{10'000};  // whole request, connect included
  size_t maxBody = 0;        // keep at most this many body bytes and stop reading (0: all)
  bool discardBody = false;  // count the body's bytes without keeping them
  bool followRedirects = true;  // false: a 3xx answer is the response
  /// When set, the body of a 2xx answer goes here piece by piece instead of into `body`;
  /// answering false stops the transfer, which then fails.
  std::function<bool(std::string_view piece)> sink;
  /// The longest wait without new body bytes, counted from the start too (0: only `timeout`
  /// applies); a stream that stalls longer fails.
  std::chrono::milliseconds idleTimeout{0};
  /// Asked while the request runs (at least about once a second, also while nothing arrives);
  /// answering true ends the request, which then fails.
  std::function<bool()> cancelled;
};

struct HttpResponse {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::string reason;  // reason phrase of the status line (standard text if none)
  std::chrono::milliseconds headerTime{0};  // from sending to the response headers
  uint64_t bodyBytes = 0;  // bytes of body received (all of them, even when discarded)
};

/// The standard reason phrase of an HTTP status ("OK", "Not Found"), or empty.
std::string httpStatusText(int status);

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  /// Transport failures (DNS, refused, time-out, TLS) answer an error; any HTTP status is a
  /// response.
  virtual Result<HttpResponse> send(const HttpRequest& req) = 0;

  Result<HttpResponse> get(const std::string& url, std::chrono::milliseconds timeout) {
    HttpRequest r;
    r.url = url;
    r.timeout = timeout;
    return send(r);
  }
};

/// Whether `url` may carry something that must not be tampered with: https, or plain http to a
/// loopback host (127.0.0.1, ::1, localhost), which never leaves the machine.
bool secureUrl(std::string_view url);

/// `req` sent with every redirect followed by hand (at most 5), each address checked by
/// secureUrl before anything is sent to it; an address that fails is an error.
Result<HttpResponse> sendSecure(HttpClient& http, HttpRequest req);

/// Escapes text for a URL query: a blank becomes "+", every other byte outside the unreserved
/// set (A-Z a-z 0-9 - _ . ~) is percent-encoded.
std::string urlQueryEscape(std::string_view s);

}  // namespace tulvo::os
