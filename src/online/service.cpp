#include "online/service.hpp"

namespace tulvo::online {

ServiceClient::ServiceClient(std::shared_ptr<os::HttpClient> http,
                             std::function<std::string()> baseUrl)
    : http_(std::move(http)), baseUrl_(std::move(baseUrl)) {}

bool ServiceClient::configured() const { return baseUrl_ && !baseUrl_().empty(); }

std::string ServiceClient::url(std::string_view path) const {
  std::string base = baseUrl_ ? baseUrl_() : "";
  if (base.empty()) return "";
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + std::string(path);
}

Result<os::HttpResponse> ServiceClient::postJson(std::string_view path, const std::string& body,
                                                 std::chrono::milliseconds timeout,
                                                 const std::string& bearer, size_t maxBody) const {
  std::string u = url(path);
  if (u.empty()) return fail(kServiceNotConfigured);
  os::HttpRequest req;
  req.method = "POST";
  req.url = std::move(u);
  req.headers = {{"Content-Type", "application/json"}};
  if (!bearer.empty()) req.headers.emplace_back("Authorization", "Bearer " + bearer);
  req.body = body;
  req.timeout = limit(timeout);
  req.maxBody = maxBody;
  return http_->send(req);
}

Result<os::HttpResponse> ServiceClient::get(std::string_view path,
                                            std::chrono::milliseconds timeout) const {
  std::string u = url(path);
  if (u.empty()) return fail(kServiceNotConfigured);
  return http_->get(u, limit(timeout));
}

Result<os::HttpResponse> ServiceClient::getSecure(std::string_view path,
                                                  std::chrono::milliseconds timeout) const {
  std::string u = url(path);
  if (u.empty()) return fail(kServiceNotConfigured);
  os::HttpRequest req;
  req.url = std::move(u);
  req.timeout = limit(timeout);
  return os::sendSecure(*http_, std::move(req));
}

}  // namespace tulvo::online
