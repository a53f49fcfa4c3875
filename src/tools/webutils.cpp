#include "tools/webutils.hpp"

#include "core/i18n.hpp"
#include "core/strutil.hpp"
#include "core/user_error.hpp"
#include "core/utf8.hpp"

namespace tulvo {

namespace {

// What a request needs to be sent at all: a known method token and an http(s) address with a host.
std::string requestError(const std::string& method, const std::string& url) {
  if (method.empty()) return "net/http: invalid method \"\"";
  // Control characters, spaces, separators and non-ASCII bytes cannot be part of a method token.
  for (unsigned char c : method)
    if (c <= ' ' || c >= 0x7F ||
        std::string_view("()<>@,;:\\\"/[]?={}").find(char(c)) != std::string_view::npos)
      return "net/http: invalid method \"" + method + "\"";
  // Relies on the caller having ensured that "://" is present: with npos, scheme + 3 would wrap
  // round to 2.
  size_t scheme = url.find("://");
  std::string s = toLowerAscii(url.substr(0, scheme));
  if (s != "http" && s != "https") return "unsupported protocol scheme \"" + s + "\"";
  std::string rest = url.substr(scheme + 3);
  std::string host = rest.substr(0, rest.find_first_of("/?#"));
  if (host.empty()) return "parse \"" + url + "\": missing host";
  for (unsigned char c : url)
    if (c < ' ' || c == 0x7F || c == ' ') return "parse \"" + url + "\": invalid character in URL";
  return "";
}

}  // namespace

std::vector<Item> simpleHTTPRequest(os::HttpClient& http, const std::string& method,
                                    const std::string& rawUrl) {
  std::string url = rawUrl;
  if (url.find("://") == std::string::npos) url = "https://" + url;
  std::string upper = toUpperAscii(method);
  if (std::string err = requestError(upper, url); !err.empty())
    return {makeItem(i18n::tx(i18n::Text::invalidUrl), err, "❌", "calc")};
  os::HttpRequest req;
  req.method = upper;
  req.url = url;
  req.headers = {{"User-Agent", "Tulvo/1.0"}};
  req.timeout = std::chrono::seconds(8);
  req.maxBody = 2048;
  auto r = http.send(req);
  if (!r)
    return {makeItem(i18n::tx(i18n::Text::requestFailed), userFailure("http", r.error()), "❌",
                     "calc")};
  std::vector<Item> out;
  out.push_back(makeItem(
      strformat("%d %s (%lldms)", r->status, r->reason.c_str(), (long long)r->headerTime.count()),
      method + " " + url, "🌐", "calc"));
  for (const auto& [k, v] : r->headers)
    if (iequals(k, "Content-Type")) {
      out.push_back(makeItem(v, "Content-Type", "📋", "sysinfo"));
      break;
    }
  std::string body(r->body.substr(0, 2048));
  if (!trim(body).empty()) {
    std::string shown =
        body.size() <= 200 ? body : std::string(utf8::truncateBytes(body, 200)) + "…";
    out.push_back(makeItem(shown, i18n::tx(i18n::Text::responseTruncated), "📄", "sysinfo"));
  }
  return out;
}

}  // namespace tulvo
