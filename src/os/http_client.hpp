#pragma once
// Blocking HTTP(S) client with a total time-out per request. Safe to use from many threads.
//
// Threads: any thread, concurrently.
// Absent: always present; transport failures are errors. A tool given a null client answers its
// "network unavailable" error.
#include <chrono>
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
};

struct HttpResponse {
  int status = 0;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

class HttpClient {
 public:
  virtual ~HttpClient() = default;
  /// Transport failures (DNS, refused, time-out, TLS) answer an error; any HTTP status is a response.
  virtual Result<HttpResponse> send(const HttpRequest& req) = 0;

  Result<HttpResponse> get(const std::string& url, std::chrono::milliseconds timeout) {
    HttpRequest r;
    r.url = url;
    r.timeout = timeout;
    return send(r);
  }
};

/// Escapes text for a URL query: a blank becomes "+", every other byte outside the unreserved
/// set (A-Z a-z 0-9 - _ . ~) is percent-encoded.
std::string urlQueryEscape(std::string_view s);

}  // namespace tulvo::os
