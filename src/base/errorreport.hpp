#pragma once
// Error reports to the makers' service ("/api/errors"), sent in the background.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "os/http_client.hpp"

namespace tulvo {

class TaskPool;

class ErrorReporter {
 public:
  /// `baseUrl` answers the service address (empty: reports are dropped, nothing is called);
  /// `accessToken` answers the signed-in token or empty.
  /// `renew` is called with a token the service refused (401) and answers a fresh one (or
  /// empty); a report is then sent once more with it.
  ErrorReporter(std::shared_ptr<os::HttpClient> http, std::function<std::string()> baseUrl,
                std::function<std::string()> accessToken,
                std::function<std::string(const std::string&)> renew = {});
  ~ErrorReporter();

  /// Sends {source, severity, message, metadata} on a background task; returns at once.
  void reportError(const std::string& severity, const std::string& message,
                   const std::map<std::string, std::string>& metadata = {});
  /// The crash report: waits up to 3 s, no Authorization header.
  void reportPanic(const std::string& message, const std::string& stack);
  /// Waits for reports in flight (tests and shutdown).
  void drain();

  /// The report body (exposed for tests).
  static std::string reportBody(const std::string& severity, const std::string& message,
                                const std::map<std::string, std::string>& metadata,
                                const std::string& stack);
  /// "os" and "arch" of this build.
  static std::map<std::string, std::string> baseMetadata(bool withArch);

 private:
  std::shared_ptr<os::HttpClient> http_;
  std::function<std::string()> baseUrl_, token_;
  std::function<std::string(const std::string&)> renew_;
  std::unique_ptr<TaskPool> pool_;
};

}  // namespace tulvo
