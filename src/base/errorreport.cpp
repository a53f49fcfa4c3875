#include "base/errorreport.hpp"

#include "core/json.hpp"
#include "core/task_pool.hpp"
#include "core/version.hpp"

namespace tulvo {

ErrorReporter::ErrorReporter(std::shared_ptr<os::HttpClient> http,
                             std::function<std::string()> baseUrl,
                             std::function<std::string()> accessToken,
                             std::function<std::string(const std::string&)> renew)
    : http_(std::move(http)),
      baseUrl_(std::move(baseUrl)),
      token_(std::move(accessToken)),
      renew_(std::move(renew)),
      pool_(std::make_unique<TaskPool>(2, 64)) {}

// Defined here, where TaskPool is a complete type: the header only declares it, and unique_ptr
// needs the full type to delete it.
ErrorReporter::~ErrorReporter() = default;

std::map<std::string, std::string> ErrorReporter::baseMetadata(bool withArch) {
#if defined(_WIN32)
  std::map<std::string, std::string> m{{"os", "windows"}};
#elif defined(__APPLE__)
  std::map<std::string, std::string> m{{"os", "darwin"}};
#else
  std::map<std::string, std::string> m{{"os", "linux"}};
#endif
  if (withArch) {
#if defined(__aarch64__)
    m["arch"] = "arm64";
#else
    m["arch"] = "amd64";
#endif
  }
  m["version"] = kVersion;
  return m;
}

std::string ErrorReporter::reportBody(const std::string& severity, const std::string& message,
                                      const std::map<std::string, std::string>& metadata,
                                      const std::string& stack) {
  json j = json::object();
  j["source"] = "desktop";
  j["severity"] = severity;
  j["message"] = message;
  if (!stack.empty()) j["stack"] = stack;
  if (!metadata.empty()) {
    json m = json::object();
    for (const auto& [k, v] : metadata) m[k] = v;
    j["metadata"] = m;
  }
  // Invalid UTF-8 becomes the replacement character instead of an exception, which matters because
  // both senders build the body outside their try blocks.
  return j.dump(-1, ' ', false, json::error_handler_t::replace);
}

void ErrorReporter::reportError(const std::string& severity, const std::string& message,
                                const std::map<std::string, std::string>& metadata) {
  auto meta = baseMetadata(true);
  for (const auto& [k, v] : metadata) meta[k] = v;
  std::string base = baseUrl_ ? baseUrl_() : "";
  if (base.empty()) return;  // no service configured: nothing is sent anywhere
  std::string token = token_ ? token_() : "";
  std::string body = reportBody(severity, message, meta, "");
  pool_->trySubmit([http = http_, renew = renew_, base, token, body] {
    try {
      auto send = [&](const std::string& bearer) {
        os::HttpRequest req;
        req.method = "POST";
        req.url = base + "/api/errors";
        req.headers = {{"Content-Type", "application/json"}};
        if (!bearer.empty()) req.headers.emplace_back("Authorization", "Bearer " + bearer);
        req.body = body;
        req.timeout = std::chrono::seconds(5);
        return http->send(req);
      };
      // A report that cannot be sent is dropped: reporting that would only make another report.
      auto r = send(token);
      // An expired token: one refresh, then the report once more.
      if (r && r->status == 401 && !token.empty() && renew) {
        std::string fresh = renew(token);
        if (!fresh.empty()) (void)send(fresh);
      }
    } catch (...) {  // NOLINT(bugprone-empty-catch): a report that fails is not reported again
    }
  });
}

void ErrorReporter::reportPanic(const std::string& message, const std::string& stack) {
  std::string base = baseUrl_ ? baseUrl_() : "";
  if (base.empty()) return;
  os::HttpRequest req;
  req.method = "POST";
  req.url = base + "/api/errors";
  req.headers = {{"Content-Type", "application/json"}};
  req.body = reportBody("fatal", message, baseMetadata(false), stack.substr(0, 4096));
  req.timeout = std::chrono::seconds(3);
  try {
    (void)http_->send(req);  // the process is ending; nothing is left to tell
  } catch (...) {  // NOLINT(bugprone-empty-catch): as above
  }
}

void ErrorReporter::drain() { pool_->drain(); }

}  // namespace tulvo
