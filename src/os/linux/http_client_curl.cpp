// HttpClient over libcurl: one easy handle per request, total time-out enforced by curl.
#include <curl/curl.h>

#include <mutex>

#include "os/linux/linux_os.hpp"

namespace tulvo::os {

namespace {
struct BodySink {
  HttpResponse* resp;
  size_t maxBody;
  bool discard;
  bool capped = false;
};
size_t onBody(char* p, size_t sz, size_t n, void* ud) {
  auto* s = static_cast<BodySink*>(ud);
  size_t len = sz * n;
  s->resp->bodyBytes += len;
  if (s->discard) return len;
  if (s->maxBody && s->resp->body.size() + len >= s->maxBody) {
    s->resp->body.append(p, s->maxBody - s->resp->body.size());
    s->capped = true;
    return 0;  // enough read: curl stops with a write error, which is not a failure here
  }
  s->resp->body.append(p, len);
  return len;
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
  CurlHttpClient() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  }
  Result<HttpResponse> send(const HttpRequest& req) override {
    CURL* h = curl_easy_init();
    if (!h) return fail("http: cannot create request");
    HttpResponse resp;
    curl_slist* hdrs = nullptr;
    for (const auto& [k, v] : req.headers) hdrs = curl_slist_append(hdrs, (k + ": " + v).c_str());
    curl_easy_setopt(h, CURLOPT_URL, req.url.c_str());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, long(req.timeout.count()));
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(req.timeout.count()));
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
    curl_easy_setopt(h, CURLOPT_USERAGENT, "Tulvo/1.9.3");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, hdrs);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onBody);
    BodySink sink{&resp, req.maxBody, req.discardBody};
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &resp);
    if (req.method == "GET") {
      curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else {
      curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, req.method.c_str());
      if (req.method != "HEAD") {
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, req.body.data());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(req.body.size()));
      } else {
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
      }
    }
    CURLcode rc = curl_easy_perform(h);
    long status = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
    curl_off_t startTransfer = 0, redirect = 0;
    curl_easy_getinfo(h, CURLINFO_STARTTRANSFER_TIME_T, &startTransfer);
    curl_easy_getinfo(h, CURLINFO_REDIRECT_TIME_T, &redirect);
    (void)redirect;
    resp.headerTime = std::chrono::milliseconds(startTransfer / 1000);
    if (rc == CURLE_WRITE_ERROR && sink.capped) rc = CURLE_OK;
    curl_slist_free_all(hdrs);
    curl_easy_cleanup(h);
    if (rc != CURLE_OK) return fail(std::string("http: ") + curl_easy_strerror(rc));
    resp.status = int(status);
    if (resp.reason.empty()) resp.reason = httpStatusText(resp.status);
    return resp;
  }
};
}  // namespace

std::shared_ptr<HttpClient> makeCurlHttpClient() { return std::make_shared<CurlHttpClient>(); }

}  // namespace tulvo::os
