#include "os/http_client.hpp"

namespace tulvo::os {

namespace {

std::string lowerAscii(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

// The scheme ("https") and the authority ("host:port") of an absolute URL; empty when none.
std::pair<std::string, std::string> schemeAndAuthority(std::string_view url) {
  size_t colon = url.find("://");
  if (colon == std::string_view::npos || colon == 0) return {};
  std::string scheme = lowerAscii(url.substr(0, colon));
  std::string_view rest = url.substr(colon + 3);
  size_t end = rest.find_first_of("/?#");
  return {scheme, std::string(rest.substr(0, end))};
}

std::string hostOf(std::string authority) {
  if (auto at = authority.rfind('@'); at != std::string::npos) authority.erase(0, at + 1);
  if (!authority.empty() && authority[0] == '[') {
    size_t close = authority.find(']');
    return lowerAscii(authority.substr(1, close == std::string::npos ? close : close - 1));
  }
  return lowerAscii(authority.substr(0, authority.find(':')));
}

// `location` (absolute, scheme-relative or path) resolved against `base`.
std::string resolve(const std::string& base, const std::string& location) {
  if (location.find("://") != std::string::npos) return location;
  auto [scheme, authority] = schemeAndAuthority(base);
  if (location.rfind("//", 0) == 0) return scheme + ":" + location;
  std::string origin = scheme + "://" + authority;
  if (!location.empty() && location[0] == '/') return origin + location;
  std::string path = base.substr(origin.size());
  path = path.substr(0, path.find_first_of("?#"));
  size_t slash = path.rfind('/');
  return origin + (slash == std::string::npos ? "/" : path.substr(0, slash + 1)) + location;
}

}  // namespace

bool secureUrl(std::string_view url) {
  auto [scheme, authority] = schemeAndAuthority(url);
  if (authority.empty()) return false;
  if (scheme == "https") return true;
  if (scheme != "http") return false;
  std::string host = hostOf(authority);
  return host == "127.0.0.1" || host == "::1" || host == "localhost";
}

Result<HttpResponse> sendSecure(HttpClient& http, HttpRequest req) {
  req.followRedirects = false;
  for (int hop = 0;; ++hop) {
    if (!secureUrl(req.url)) return fail("refused a non-https address: " + req.url);
    auto r = http.send(req);
    if (!r) return r;
    bool redirect = r->status == 301 || r->status == 302 || r->status == 303 || r->status == 307 ||
                    r->status == 308;
    if (!redirect) return r;
    std::string location;
    for (const auto& [k, v] : r->headers)
      if (lowerAscii(k) == "location") location = v;
    if (location.empty()) return r;
    if (hop >= 5) return fail("too many redirects from " + req.url);
    req.url = resolve(req.url, location);
    if (r->status == 303) {
      req.method = "GET";
      req.body.clear();
    }
  }
}

std::string urlQueryEscape(std::string_view s) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  out.reserve(s.size() * 3);
  for (unsigned char c : s) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '_' || c == '.' || c == '~') {
      out += char(c);
    } else if (c == ' ') {
      out += '+';
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

std::string httpStatusText(int status) {
  switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non-Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Request Entity Too Large";
    case 414: return "Request URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Requested Range Not Satisfiable";
    case 418: return "I'm a teapot";
    case 422: return "Unprocessable Entity";
    case 425: return "Too Early";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    default: return "";
  }
}

}  // namespace tulvo::os
