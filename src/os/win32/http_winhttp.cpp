// HTTP(S) through WinHTTP with the system's proxy settings. The request's time-out bounds the
// whole exchange: every phase gets what is left of it, and the body read stops once it is spent.
#include <windows.h>
#include <winhttp.h>

#include <chrono>

#include "os/win32/win32_os.hpp"

namespace tulvo::os {
namespace {

using Clock = std::chrono::steady_clock;

// Closes its handle at the end of its scope, which covers the early returns in send. A copy would
// close the same handle twice, so each one stays where it was declared.
struct Hnd {
  HINTERNET h = nullptr;
  ~Hnd() {
    if (h) WinHttpCloseHandle(h);
  }
};

class WinHttpClient final : public HttpClient {
 public:
  // A constructor cannot report failure here, so a null session is kept and send checks for it.
  WinHttpClient() {
    session_.h = WinHttpOpen(L"Tulvo", WINHTTP_ACCESS_TYPE_AUTOMATIC_PROXY, WINHTTP_NO_PROXY_NAME,
                             WINHTTP_NO_PROXY_BYPASS, 0);
    if (!session_.h)  // before Windows 8.1 there is no automatic proxy type
      session_.h = WinHttpOpen(L"Tulvo", WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                               WINHTTP_NO_PROXY_BYPASS, 0);
  }

  Result<HttpResponse> send(const HttpRequest& req) override {
    if (!session_.h) return fail(win32Error("WinHttpOpen", GetLastError()));
    const auto deadline = Clock::now() + req.timeout;
    auto left = [&]() -> int {
      auto ms =
          std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
      return ms < 1 ? 1 : int(ms);
    };
    auto expired = [&] { return Clock::now() >= deadline; };

    std::wstring url = widen(req.url);
    URL_COMPONENTS uc{};
    uc.dwStructSize = sizeof uc;
    uc.dwHostNameLength = uc.dwUrlPathLength = uc.dwExtraInfoLength = DWORD(-1);
    uc.dwSchemeLength = DWORD(-1);
    if (!WinHttpCrackUrl(url.c_str(), DWORD(url.size()), 0, &uc))
      return fail("bad address: " + req.url);
    if (uc.nScheme != INTERNET_SCHEME_HTTP && uc.nScheme != INTERNET_SCHEME_HTTPS)
      return fail("unsupported address: " + req.url);
    std::wstring host(uc.lpszHostName, uc.dwHostNameLength);
    std::wstring path(uc.lpszUrlPath, uc.dwUrlPathLength);
    path.append(uc.lpszExtraInfo, uc.dwExtraInfoLength);
    if (path.empty()) path = L"/";

    Hnd conn, request;
    conn.h = WinHttpConnect(session_.h, host.c_str(), uc.nPort, 0);
    if (!conn.h) return fail(win32Error("connect " + req.url, GetLastError()));
    request.h = WinHttpOpenRequest(conn.h, widen(req.method).c_str(), path.c_str(), nullptr,
                                   WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                   uc.nScheme == INTERNET_SCHEME_HTTPS ? WINHTTP_FLAG_SECURE : 0);
    if (!request.h) return fail(win32Error("request " + req.url, GetLastError()));
    int t = left();
    WinHttpSetTimeouts(request.h, t, t, t, t);
    if (!req.followRedirects) {
      DWORD never = WINHTTP_OPTION_REDIRECT_POLICY_NEVER;
      WinHttpSetOption(request.h, WINHTTP_OPTION_REDIRECT_POLICY, &never, sizeof never);
    }
    std::wstring headers;
    for (const auto& [k, v] : req.headers) headers += widen(k) + L": " + widen(v) + L"\r\n";
    if (!WinHttpSendRequest(request.h,
                            headers.empty() ? WINHTTP_NO_ADDITIONAL_HEADERS : headers.c_str(),
                            headers.empty() ? 0 : DWORD(-1), const_cast<char*>(req.body.data()),
                            DWORD(req.body.size()), DWORD(req.body.size()), 0))
      return fail(transportError(req.url));
    t = left();
    WinHttpSetTimeouts(request.h, t, t, t, t);
    if (!WinHttpReceiveResponse(request.h, nullptr)) return fail(transportError(req.url));

    HttpResponse res;
    DWORD status = 0, size = sizeof status;
    WinHttpQueryHeaders(request.h, WINHTTP_QUERY_STATUS_CODE | WINHTTP_QUERY_FLAG_NUMBER,
                        WINHTTP_HEADER_NAME_BY_INDEX, &status, &size, WINHTTP_NO_HEADER_INDEX);
    res.status = int(status);
    readHeaders(request.h, res);
    const bool toSink = req.sink && res.status >= 200 && res.status < 300;
    std::string piece;
    for (;;) {
      if (expired()) return fail("request to " + req.url + " timed out");
      if (req.cancelled && req.cancelled()) return fail("request to " + req.url + " cancelled");
      t = left();
      // A stalled stream: each read waits at most the idle bound.
      int r = req.idleTimeout.count() > 0 && req.idleTimeout.count() < t
                  ? int(req.idleTimeout.count())
                  : t;
      WinHttpSetTimeouts(request.h, t, t, t, r);
      DWORD avail = 0;
      if (!WinHttpQueryDataAvailable(request.h, &avail)) return fail(transportError(req.url));
      if (avail == 0) break;
      if (toSink) {
        piece.resize(avail);
        DWORD got = 0;
        if (!WinHttpReadData(request.h, piece.data(), avail, &got))
          return fail(transportError(req.url));
        if (got == 0) break;
        res.bodyBytes += got;
        if (!req.sink(std::string_view(piece.data(), got)))
          return fail("request to " + req.url + " stopped by its receiver");
        continue;
      }
      size_t at = res.body.size();
      res.body.resize(at + avail);
      DWORD got = 0;
      if (!WinHttpReadData(request.h, res.body.data() + at, avail, &got))
        return fail(transportError(req.url));
      res.body.resize(at + got);
      if (got == 0) break;
    }
    return res;
  }

 private:
  // Reads GetLastError, so it has to be called straight after the WinHTTP call that failed, with
  // nothing in between.
  static std::string transportError(const std::string& url) {
    DWORD e = GetLastError();
    if (e == ERROR_WINHTTP_TIMEOUT) return "request to " + url + " timed out";
    return win32Error("request to " + url, e);
  }

  static void readHeaders(HINTERNET h, HttpResponse& res) {
    DWORD size = 0;
    // With no buffer this call only reports the size needed, in bytes. If there is none, the
    // response simply goes out without headers.
    WinHttpQueryHeaders(h, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX, nullptr,
                        &size, WINHTTP_NO_HEADER_INDEX);
    if (size == 0) return;
    std::wstring raw(size / sizeof(wchar_t), L'\0');
    if (!WinHttpQueryHeaders(h, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                             raw.data(), &size, WINHTTP_NO_HEADER_INDEX))
      return;
    // The second call sets size to the bytes written without the terminator, which this cuts off.
    raw.resize(size / sizeof(wchar_t));
    std::string text = narrow(raw);
    size_t pos = text.find("\r\n");  // the status line
    // Each pass takes the text between two line ends; the closing blank line has no colon and is
    // dropped.
    while (pos != std::string::npos) {
      size_t start = pos + 2, end = text.find("\r\n", start);
      std::string line =
          text.substr(start, end == std::string::npos ? std::string::npos : end - start);
      // Splits at the first colon only, so "Location: a:b" keeps the value "a:b". Repeated names
      // stay separate entries, in the order received.
      if (auto colon = line.find(':'); colon != std::string::npos) {
        size_t v = line.find_first_not_of(' ', colon + 1);
        res.headers.emplace_back(line.substr(0, colon),
                                 v == std::string::npos ? "" : line.substr(v));
      }
      pos = end;
    }
  }

  // One session serves all requests of this client and has to outlive the handles that send opens
  // from it.
  Hnd session_;
};

}  // namespace

std::shared_ptr<HttpClient> makeWinHttpClient() { return std::make_shared<WinHttpClient>(); }

}  // namespace tulvo::os
