#pragma once
// The makers' web service as the launcher sees it: one configured base address, JSON requests
// with their fixed paths and time limits. Empty address: every request fails at once with
// kServiceNotConfigured and nothing is sent.
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/result.hpp"
#include "os/http_client.hpp"

namespace tulvo::online {

inline constexpr const char* kServiceNotConfigured = "the Tulvo service address is not set";

inline constexpr const char* kPathAI = "/api/ai";
inline constexpr const char* kPathExchange = "/api/auth/desktop-exchange";
inline constexpr const char* kPathRefresh = "/api/auth/refresh";
inline constexpr const char* kPathLogin = "/login?from=desktop";
inline constexpr const char* kPathDashboard = "/dashboard";
inline constexpr const char* kPathLatestRelease = "/api/releases/latest";

inline constexpr std::chrono::seconds kAITimeout{30};
inline constexpr std::chrono::seconds kAuthTimeout{10};
inline constexpr std::chrono::seconds kReleaseTimeout{10};

class ServiceClient {
 public:
  /// `baseUrl` answers the configured address (scheme and host, no trailing "/"), read per request
  /// so a settings change applies at once. Thread-safe.
  ServiceClient(std::shared_ptr<os::HttpClient> http, std::function<std::string()> baseUrl);

  bool configured() const;
  /// The base address joined with `path`; empty while unconfigured.
  std::string url(std::string_view path) const;

  /// POSTs `body` with Content-Type application/json (and "Authorization: Bearer <bearer>" when
  /// `bearer` is not empty). Transport failures are errors; every HTTP status is a response.
  /// `maxBody` bounds the body kept (0: all; see os::HttpRequest).
  Result<os::HttpResponse> postJson(std::string_view path, const std::string& body,
                                    std::chrono::milliseconds timeout,
                                    const std::string& bearer = "", size_t maxBody = 0) const;
  Result<os::HttpResponse> get(std::string_view path, std::chrono::milliseconds timeout) const;
  /// get over https only (plain http only to loopback), redirects included (os::sendSecure).
  Result<os::HttpResponse> getSecure(std::string_view path,
                                     std::chrono::milliseconds timeout) const;

  os::HttpClient& http() const { return *http_; }
  /// Test hook: no request waits longer than `cap` (0: the paths' own limits).
  void capTimeouts(std::chrono::milliseconds cap) { capMs_ = cap.count(); }

 private:
  std::chrono::milliseconds limit(std::chrono::milliseconds t) const {
    long long cap = capMs_;
    return cap > 0 && cap < t.count() ? std::chrono::milliseconds(cap) : t;
  }
  std::atomic<long long> capMs_{0};
  std::shared_ptr<os::HttpClient> http_;
  std::function<std::string()> baseUrl_;
};

}  // namespace tulvo::online
