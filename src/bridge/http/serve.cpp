#include "bridge/http/serve.hpp"

#include <httplib.h>
#include <openssl/rand.h>

#include <condition_variable>
#include <deque>
#include <mutex>

#include "core/logger.hpp"
#include "bridge/page_assets.hpp"
#include "core/strutil.hpp"

namespace tulvo {

std::string randomToken() {
  unsigned char buf[32];
  if (RAND_bytes(buf, sizeof buf) != 1) throw std::runtime_error("no secure random source");
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char c : buf) {
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out;
}

namespace {

// Fan-out of event names to every open SSE stream.
class EventHub {
 public:
  void publish(const std::string& name) {
    {
      std::lock_guard lk(mu_);
      ++seq_;
      log_.push_back({seq_, name});
      if (log_.size() > 256) log_.pop_front();
    }
    cv_.notify_all();
  }
  uint64_t current() {
    std::lock_guard lk(mu_);
    return seq_;
  }
  // Waits up to `wait` for events after `after`; answers them and the new position.
  std::vector<std::string> next(uint64_t& after, std::chrono::milliseconds wait) {
    std::unique_lock lk(mu_);
    cv_.wait_for(lk, wait, [&] { return seq_ > after || closed_; });
    std::vector<std::string> out;
    for (const auto& [s, n] : log_)
      if (s > after) out.push_back(n);
    after = seq_;
    return out;
  }
  void close() {
    {
      std::lock_guard lk(mu_);
      closed_ = true;
    }
    cv_.notify_all();
  }
  bool closed() {
    std::lock_guard lk(mu_);
    return closed_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::pair<uint64_t, std::string>> log_;
  uint64_t seq_ = 0;
  bool closed_ = false;
};

bool constantTimeEquals(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char d = 0;
  for (size_t i = 0; i < a.size(); ++i) d |= (unsigned char)(a[i] ^ b[i]);
  return d == 0;
}

std::string cookieValue(const std::string& header, const std::string& name) {
  for (auto& part : split(header, ';')) {
    std::string_view p = trim(part);
    if (startsWith(p, name + "=")) return std::string(p.substr(name.size() + 1));
  }
  return {};
}

// Loopback needs no compression, yet the HTTP library compresses every reply whose type it
// recognises (brotli: hundreds of milliseconds for the page script). It matches types in lower
// case only, and media types are case-insensitive, so a capitalised type is sent as it is.
std::string uncompressed(std::string_view mime) {
  std::string m(mime);
  if (!m.empty()) m[0] = char(std::toupper(static_cast<unsigned char>(m[0])));
  return m;
}

}  // namespace

struct HttpShell::Impl {
  App& app;
  ServeOptions opts;
  httplib::Server server;
  EventHub events;
  int port = 0;

  Impl(App& a, ServeOptions o) : app(a), opts(std::move(o)) {}

  bool hostAllowed(const httplib::Request& req) const {
    std::string host = req.get_header_value("Host");
    std::string p = std::to_string(port);
    return host == "127.0.0.1:" + p || host == "localhost:" + p;
  }
  bool originAllowed(const httplib::Request& req) const {
    if (!req.has_header("Origin")) return true;
    std::string origin = req.get_header_value("Origin");
    std::string p = std::to_string(port);
    return origin == "http://127.0.0.1:" + p || origin == "http://localhost:" + p;
  }
  bool tokenPresented(const httplib::Request& req) const {
    std::string auth = req.get_header_value("Authorization");
    if (startsWith(auth, "Bearer ") && constantTimeEquals(auth.substr(7), opts.token)) return true;
    if (req.has_param("token") && constantTimeEquals(req.get_param_value("token"), opts.token))
      return true;
    std::string c = cookieValue(req.get_header_value("Cookie"), "tulvo_token");
    return !c.empty() && constantTimeEquals(c, opts.token);
  }

  static void jsonReply(httplib::Response& res, int status, const json& body) {
    res.status = status;
    res.set_content(body.dump(-1, ' ', false, json::error_handler_t::replace),
                    uncompressed("application/json"));
  }

  void setup() {
    server.set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
      res.set_header("X-Content-Type-Options", "nosniff");
      res.set_header("Referrer-Policy", "no-referrer");
      if (!hostAllowed(req)) {
        jsonReply(res, 403, {{"error", "forbidden host"}});
        return httplib::Server::HandlerResponse::Handled;
      }
      if (!originAllowed(req)) {
        jsonReply(res, 403, {{"error", "forbidden origin"}});
        return httplib::Server::HandlerResponse::Handled;
      }
      if (!tokenPresented(req)) {
        jsonReply(res, 401, {{"error", "missing or wrong token"}});
        return httplib::Server::HandlerResponse::Handled;
      }
      return httplib::Server::HandlerResponse::Unhandled;
    });

    server.Post("/api/call", [this](const httplib::Request& req, httplib::Response& res) {
      json body = json::parse(req.body, nullptr, false);
      if (body.is_discarded() || !body.is_object())
        return jsonReply(res, 400, {{"error", "malformed request: expected a JSON object"}});
      auto m = body.find("method");
      if (m == body.end() || !m->is_string())
        return jsonReply(res, 400, {{"error", "malformed request: no method name"}});
      json args = body.value("args", json::array());
      auto r = app.methodTable().call(m->get<std::string>(), args);
      if (!r) return jsonReply(res, 200, {{"error", r.error()}});
      jsonReply(res, 200, {{"result", *r}});
    });

    server.Get("/api/events", [this](const httplib::Request&, httplib::Response& res) {
      res.set_header("Cache-Control", "no-cache");
      uint64_t pos = events.current();
      res.set_chunked_content_provider(
          "text/event-stream", [this, pos](size_t, httplib::DataSink& sink) mutable {
            if (events.closed()) return false;
            auto names = events.next(pos, std::chrono::milliseconds(15000));
            std::string chunk;
            for (const auto& n : names) chunk += "event: " + n + "\ndata: \n\n";
            if (chunk.empty()) chunk = ": keep-alive\n\n";
            return sink.write(chunk.data(), chunk.size()) && !events.closed();
          });
    });

    server.Get(R"(/.*)", [this](const httplib::Request& req, httplib::Response& res) {
      const PageAsset* a = findPageAsset(req.path);
      if (!a) {
        res.status = 404;
        res.set_content("not found", "text/plain");
        return;
      }
      if (req.has_param("token")) {
        // The start address carries the token once; the page then uses the cookie.
        res.set_header("Set-Cookie",
                       "tulvo_token=" + opts.token + "; Path=/; HttpOnly; SameSite=Strict");
      }
      res.set_header("Cache-Control", "no-store");
      res.set_content(std::string(a->data), uncompressed(a->mime));
    });
  }
};

HttpShell::HttpShell(App& app, ServeOptions opts) : impl_(std::make_unique<Impl>(app, std::move(opts))) {
  if (impl_->opts.token.empty()) impl_->opts.token = randomToken();
  impl_->setup();
}

HttpShell::~HttpShell() { quit(); }

Result<std::string> HttpShell::bind() {
  auto& s = impl_->server;
  s.new_task_queue = [] { return new httplib::ThreadPool(8); };
  if (impl_->opts.port > 0) {
    if (!s.bind_to_port("127.0.0.1", impl_->opts.port))
      return fail("serve: cannot listen on 127.0.0.1:" + std::to_string(impl_->opts.port));
    impl_->port = impl_->opts.port;
  } else {
    int p = s.bind_to_any_port("127.0.0.1");
    if (p <= 0) return fail("serve: cannot listen on 127.0.0.1");
    impl_->port = p;
  }
  return "http://127.0.0.1:" + std::to_string(impl_->port) + "/?token=" + impl_->opts.token;
}

void HttpShell::run() {
  impl_->app.startup(this);
  impl_->server.listen_after_bind();
}

void HttpShell::emitEvent(const std::string& name) { impl_->events.publish(name); }

void HttpShell::quit() {
  impl_->events.close();
  impl_->server.stop();
}

int HttpShell::port() const { return impl_->port; }
const std::string& HttpShell::token() const { return impl_->opts.token; }

}  // namespace tulvo
