// HttpClient over libcurl: one easy handle per request, total time-out enforced by curl.
// libcurl is loaded with dlopen on the first request, not linked: its two dozen libraries
// (TLS, Kerberos, LDAP...) would slow every start, and the window module's load after them.
#include <curl/curl.h>
#include <dlfcn.h>
#include <strings.h>

#include <chrono>
#include <mutex>
#include <string>

#include "core/version.hpp"
#include "os/linux/linux_os.hpp"

namespace tulvo::os {

namespace {

constexpr const char* kLibcurl = "libcurl.so.4";
const std::string kUserAgent = std::string("Tulvo/") + kVersion;

// The libcurl functions the client calls, found once.
struct Curl {
  decltype(&curl_global_init) globalInit = nullptr;
  decltype(&curl_easy_init) easyInit = nullptr;
  decltype(&curl_easy_setopt) setopt = nullptr;
  decltype(&curl_easy_perform) perform = nullptr;
  decltype(&curl_easy_getinfo) getinfo = nullptr;
  decltype(&curl_easy_cleanup) cleanup = nullptr;
  decltype(&curl_easy_strerror) strerror = nullptr;
  decltype(&curl_slist_append) slistAppend = nullptr;
  decltype(&curl_slist_free_all) slistFree = nullptr;
  std::string error;  // why it is unusable; empty when every function was found
};

template <class F>
bool find(void* lib, const char* name, F& fn) {
  fn = reinterpret_cast<F>(dlsym(lib, name));
  return fn != nullptr;
}

const Curl& curl() {
  static const Curl c = [] {
    Curl c;
    // RTLD_LOCAL: its libraries stay out of the scope later loads search.
    void* lib = dlopen(kLibcurl, RTLD_LAZY | RTLD_LOCAL);
    if (!lib) {
      const char* why = dlerror();
      c.error = why ? why : std::string("cannot load ") + kLibcurl;
      return c;
    }
    bool all =
        find(lib, "curl_global_init", c.globalInit) && find(lib, "curl_easy_init", c.easyInit) &&
        find(lib, "curl_easy_setopt", c.setopt) && find(lib, "curl_easy_perform", c.perform) &&
        find(lib, "curl_easy_getinfo", c.getinfo) && find(lib, "curl_easy_cleanup", c.cleanup) &&
        find(lib, "curl_easy_strerror", c.strerror) &&
        find(lib, "curl_slist_append", c.slistAppend) &&
        find(lib, "curl_slist_free_all", c.slistFree);
    if (!all) c.error = std::string(kLibcurl) + " lacks a function the client calls";
    else if (c.globalInit(CURL_GLOBAL_DEFAULT) != CURLE_OK) c.error = "curl_global_init failed";
    return c;
  }();
  return c;
}
struct BodySink {
  HttpResponse* resp;
  size_t maxBody;
  bool discard;
  const std::function<bool(std::string_view)>* sink = nullptr;
  CURL* handle = nullptr;
  bool capped = false;
};
size_t onBody(char* p, size_t sz, size_t n, void* ud) {
  auto* s = static_cast<BodySink*>(ud);
  size_t len = sz * n;
  s->resp->bodyBytes += len;
  if (s->discard) return len;
  if (s->sink && *s->sink) {
    long status = 0;
    curl().getinfo(s->handle, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 200 && status < 300) return (*s->sink)(std::string_view(p, len)) ? len : 0;
  }
  if (s->maxBody && s->resp->body.size() + len >= s->maxBody) {
    s->resp->body.append(p, s->maxBody - s->resp->body.size());
    s->capped = true;
    return 0;  // enough read: curl stops with a write error, which is not a failure here
  }
  s->resp->body.append(p, len);
  return len;
}
// Progress callback: the caller's cancel and the idle bound, checked about once a second even while
// nothing arrives.
struct Watch {
  const HttpRequest* req;
  curl_off_t lastBytes = -1;
  std::chrono::steady_clock::time_point lastChange = std::chrono::steady_clock::now();
  bool stalled = false;
  bool cancelled = false;
};
int onProgress(void* ud, curl_off_t, curl_off_t dlnow, curl_off_t, curl_off_t) {
  auto* w = static_cast<Watch*>(ud);
  if (w->req->cancelled && w->req->cancelled()) {
    w->cancelled = true;
    return 1;
  }
  auto now = std::chrono::steady_clock::now();
  if (dlnow != w->lastBytes) {
    w->lastBytes = dlnow;
    w->lastChange = now;
  } else if (w->req->idleTimeout.count() > 0 && now - w->lastChange >= w->req->idleTimeout) {
    w->stalled = true;
    return 1;
  }
  return 0;
}
size_t onHeader(char* p, size_t sz, size_t n, void* ud) {
  std::string line(p, sz * n);
  if (line.starts_with("HTTP/")) {
    // A new status line (after a redirect or 100 Continue): headers of earlier responses go.
    auto* r = static_cast<HttpResponse*>(ud);
    r->headers.clear();
    r->reason.clear();
    size_t a = line.find(' ');
    size_t b = a == std::string::npos ? a : line.find(' ', a + 1);
    if (b != std::string::npos) {
      r->reason = line.substr(b + 1);
      while (!r->reason.empty() && (r->reason.back() == '\r' || r->reason.back() == '\n'))
        r->reason.pop_back();
    }
    return sz * n;
  }
  auto colon = line.find(':');
  if (colon != std::string::npos) {
    std::string k = line.substr(0, colon), v = line.substr(colon + 1);
    while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.erase(0, 1);
    while (!v.empty() && (v.back() == '\r' || v.back() == '\n' || v.back() == ' ')) v.pop_back();
    static_cast<HttpResponse*>(ud)->headers.emplace_back(k, v);
  }
  return sz * n;
}

class CurlHttpClient final : public HttpClient {
 public:
  Result<HttpResponse> send(const HttpRequest& req) override {
    const Curl& c = curl();
    if (!c.error.empty()) return fail("http: unavailable (" + c.error + ")");
    const auto setopt = c.setopt;
    CURL* h = c.easyInit();
    if (!h) return fail("http: cannot create request");
    HttpResponse resp;
    curl_slist* hdrs = nullptr;
    bool typed = false;
    for (const auto& [k, v] : req.headers) {
      hdrs = c.slistAppend(hdrs, (k + ": " + v).c_str());
      typed = typed || strcasecmp(k.c_str(), "Content-Type") == 0;
    }
    // curl labels every posted body a form, an empty one too; a bare name drops its header.
    if (!typed && req.body.empty() && req.method != "GET" && req.method != "HEAD")
      hdrs = c.slistAppend(hdrs, "Content-Type:");
    setopt(h, CURLOPT_URL, req.url.c_str());
    setopt(h, CURLOPT_NOSIGNAL, 1L);
    setopt(h, CURLOPT_TIMEOUT_MS, long(req.timeout.count()));
    setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(req.timeout.count()));
    setopt(h, CURLOPT_FOLLOWLOCATION, req.followRedirects ? 1L : 0L);
    setopt(h, CURLOPT_MAXREDIRS, 5L);
    setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    setopt(h, CURLOPT_USERAGENT, kUserAgent.c_str());
    setopt(h, CURLOPT_HTTPHEADER, hdrs);
    setopt(h, CURLOPT_WRITEFUNCTION, onBody);
    BodySink sink{&resp, req.maxBody, req.discardBody, &req.sink, h};
    setopt(h, CURLOPT_WRITEDATA, &sink);
    setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
    setopt(h, CURLOPT_HEADERDATA, &resp);
    Watch watch{&req};
    if (req.cancelled || req.idleTimeout.count() > 0) {
      setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
      setopt(h, CURLOPT_XFERINFODATA, &watch);
      setopt(h, CURLOPT_NOPROGRESS, 0L);
    }
    if (req.method == "GET") {
      setopt(h, CURLOPT_HTTPGET, 1L);
    } else {
      setopt(h, CURLOPT_CUSTOMREQUEST, req.method.c_str());
      if (req.method != "HEAD") {
        setopt(h, CURLOPT_POSTFIELDS, req.body.data());
        setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(req.body.size()));
      } else {
        setopt(h, CURLOPT_NOBODY, 1L);
      }
    }
    CURLcode rc = c.perform(h);
    long status = 0;
    c.getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    curl_off_t startTransfer = 0, redirect = 0;
    c.getinfo(h, CURLINFO_STARTTRANSFER_TIME_T, &startTransfer);
    c.getinfo(h, CURLINFO_REDIRECT_TIME_T, &redirect);
    (void)redirect;
    resp.headerTime = std::chrono::milliseconds(startTransfer / 1000);
    if (rc == CURLE_WRITE_ERROR && sink.capped) rc = CURLE_OK;
    c.slistFree(hdrs);
    c.cleanup(h);
    if (watch.cancelled) return fail("http: cancelled");
    if (watch.stalled)
      return fail("http: no data for " + std::to_string(req.idleTimeout.count()) + " ms");
    if (rc != CURLE_OK) return fail(std::string("http: ") + c.strerror(rc));
    resp.status = int(status);
    if (resp.reason.empty()) resp.reason = httpStatusText(resp.status);
    return resp;
  }
};
}  // namespace

std::shared_ptr<HttpClient> makeCurlHttpClient() { return std::make_shared<CurlHttpClient>(); }

}  // namespace tulvo::os
