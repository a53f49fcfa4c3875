#include "bridge/http/serve.hpp"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <vector>

#include "bridge/http/sockets.hpp"
#include "bridge/page_assets.hpp"
#include "core/crypto.hpp"
#include "core/logger.hpp"
#include "core/strutil.hpp"
#include "core/task_pool.hpp"

namespace tulvo {

std::string randomToken() {
  unsigned char buf[32];
  if (!crypto::randomBytes(buf, sizeof buf)) throw std::runtime_error("no secure random source");
  static const char* hex = "0123456789abcdef";
  std::string out;
  for (unsigned char c : buf) {
    out += hex[c >> 4];
    out += hex[c & 15];
  }
  return out;
}

namespace {

using namespace serve_detail;

// ---------------------------------------------------------------- limits

using SteadyClock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A request's head must arrive within the options' head time of the connection becoming ready
// for it, and its body within kBodyTime after that: a client trickling bytes cannot hold one.
constexpr auto kBodyTime = 30s;
// A reply the client does not read within this time is dropped with the connection.
constexpr auto kWriteTime = 30s;
constexpr auto kKeepAliveComment = 15s;
constexpr auto kDrainTime = 5s;
constexpr size_t kMaxHead = 16 << 10;
constexpr size_t kMaxBody = 32 << 20;  // pasted images travel as base64 text
// Open connections at most; at the bound the oldest one idle for kIdleGrace gives way, so a
// flood of idle sockets cannot lock the page out. Past the bound new connections wait in the
// kernel's queue (kBacklog) rather than being accepted and reset.
constexpr size_t kMaxConnections = 256;
constexpr auto kIdleGrace = 1s;
constexpr int kBacklog = 4096;
// Event streams at most; a new one beyond this replaces the oldest.
constexpr size_t kMaxStreams = 64;
// Unsent event bytes of a stream whose reader stopped reading; past this the stream is closed.
constexpr size_t kMaxStreamBacklog = 1 << 20;
constexpr size_t kCallWorkers = 16;
constexpr size_t kCallQueue = 1024;

// ---------------------------------------------------------------- HTTP pieces

struct Request {
  std::string method, path, query;
  int minorVersion = 1;
  std::vector<std::pair<std::string, std::string>> headers;  // names in lower case
  std::string body;

  const std::string* header(std::string_view name) const {
    for (const auto& [k, v] : headers)
      if (k == name) return &v;
    return nullptr;
  }
  std::string headerOr(std::string_view name) const {
    const std::string* v = header(name);
    return v ? *v : std::string();
  }
};

std::optional<std::string> queryParam(std::string_view query, std::string_view name) {
  for (auto& part : split(query, '&')) {
    auto eq = part.find('=');
    std::string key = percentDecode(std::string_view(part).substr(0, eq), true);
    if (key != name) continue;
    return eq == std::string::npos ? std::string()
                                   : percentDecode(std::string_view(part).substr(eq + 1), true);
  }
  return std::nullopt;
}

enum class HeadResult { kIncomplete, kOk, kBad, kTooLarge };

// Parses the request line and header fields of `head` (without the blank line).
bool parseHead(std::string_view head, Request& req) {
  size_t eol = head.find("\r\n");
  std::string_view line = head.substr(0, eol);
  size_t sp1 = line.find(' ');
  size_t sp2 = sp1 == std::string_view::npos ? sp1 : line.find(' ', sp1 + 1);
  if (sp1 == std::string_view::npos || sp2 == std::string_view::npos) return false;
  req.method = std::string(line.substr(0, sp1));
  std::string_view target = line.substr(sp1 + 1, sp2 - sp1 - 1);
  std::string_view version = line.substr(sp2 + 1);
  if (version == "HTTP/1.1") req.minorVersion = 1;
  else if (version == "HTTP/1.0") req.minorVersion = 0;
  else return false;
  if (req.method.empty() || target.empty() || target[0] != '/') return false;
  size_t q = target.find('?');
  req.path = percentDecode(target.substr(0, q), false);
  if (q != std::string_view::npos) req.query = std::string(target.substr(q + 1));
  while (eol != std::string_view::npos) {
    size_t start = eol + 2;
    eol = head.find("\r\n", start);
    std::string_view field = head.substr(start, eol == std::string_view::npos ? eol : eol - start);
    if (field.empty()) continue;
    size_t colon = field.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    std::string name = toLowerAscii(field.substr(0, colon));
    if (name.find_first_of(" \t") != std::string::npos) return false;
    req.headers.emplace_back(std::move(name), std::string(trim(field.substr(colon + 1))));
  }
  return true;
}

const char* reason(int status) {
  switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 411: return "Length Required";
    case 413: return "Content Too Large";
    case 431: return "Request Header Fields Too Large";
    case 503: return "Service Unavailable";
    default: return "Error";
  }
}

struct Reply {
  int status = 200;
  std::string type = "application/json";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  bool close = false;
};

std::string serialize(const Reply& r) {
  std::string out = "HTTP/1.1 " + std::to_string(r.status) + " " + reason(r.status) + "\r\n";
  out += "Content-Type: " + r.type + "\r\n";
  out += "Content-Length: " + std::to_string(r.body.size()) + "\r\n";
  out += "X-Content-Type-Options: nosniff\r\nReferrer-Policy: no-referrer\r\n";
  for (const auto& [k, v] : r.headers) out += k + ": " + v + "\r\n";
  if (r.close) out += "Connection: close\r\n";
  out += "\r\n";
  out += r.body;
  return out;
}

Reply jsonReply(int status, const json& body) {
  Reply r;
  r.status = status;
  r.body = body.dump(-1, ' ', false, json::error_handler_t::replace);
  return r;
}

Reply errorReply(int status, const std::string& text, bool close = false) {
  Reply r = jsonReply(status, {{"error", text}});
  r.close = close;
  return r;
}

bool constantTimeEquals(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  unsigned char d = 0;
  for (size_t i = 0; i < a.size(); ++i) d |= (unsigned char)(a[i] ^ b[i]);
  return d == 0;
}

std::string sseFrame(const std::string& name) { return "event: " + name + "\ndata: \n\n"; }

}  // namespace

// ---------------------------------------------------------------- the server

struct HttpShell::Impl {
  // kDraining: the last reply is out and our side is shut; what the client still sends is read
  // and dropped for a moment, so closing does not reset the connection before it read the reply.
  enum class State { kReading, kBusy, kWriting, kStream, kDraining };
  struct Conn {
    socket_t fd = kNoSocket;
    uint64_t id = 0;
    State state = State::kReading;
    std::string in;
    size_t headEnd = 0;  // bytes of the parsed head (with its blank line); 0 while unparsed
    std::optional<Request> req;
    size_t bodyLen = 0;
    std::string out;
    size_t outPos = 0;
    bool closeAfter = false;
    SteadyClock::time_point deadline;
    SteadyClock::time_point lastWrite;
    SteadyClock::time_point waitingSince;  // when it began waiting for its next request
    bool authed = false;  // presented the token at least once
  };

  App& app;
  ServeOptions opts;
  NetInit net;
  socket_t listener = kNoSocket;
  socket_t wakeFd = kNoSocket;  // a UDP socket connected to itself: any thread may send to it
  int port = 0;
  std::atomic<bool> stopping{false};

  std::mutex mu;  // guards the queues below; the loop owns everything else
  struct Done {
    uint64_t conn;
    std::string bytes;
    size_t written;  // already sent by the call's worker
    bool close;
  };
  std::vector<Done> done;  // finished call replies
  std::vector<std::string> events;

  std::map<uint64_t, Conn> conns;  // by id: ascending ids are oldest first
  uint64_t nextId = 1;
  std::unique_ptr<TaskPool> calls;

  Impl(App& a, ServeOptions o) : app(a), opts(std::move(o)) {}
  ~Impl() {
    calls.reset();  // finish the calls in flight before the sockets go
    for (auto& [id, c] : conns) closeSocket(c.fd);
    if (listener != kNoSocket) closeSocket(listener);
    if (wakeFd != kNoSocket) closeSocket(wakeFd);
  }

  void wake() {
    if (wakeFd != kNoSocket) (void)::send(wakeFd, "x", 1, kSendFlags);
  }

  Result<void> open() {
    listener = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listener == kNoSocket) return fail("serve: no socket");
#ifdef _WIN32
    int on = 1;
    setsockopt(listener, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*>(&on),
               sizeof on);
#else
    int on = 1;
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
#endif
    sockaddr_in a = loopback(opts.port);
    if (::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        ::listen(listener, kBacklog) != 0 || !setNonBlocking(listener))
      return fail(opts.port > 0 ? "serve: cannot listen on 127.0.0.1:" + std::to_string(opts.port)
                                : std::string("serve: cannot listen on 127.0.0.1"));
    port = boundPort(listener);

    wakeFd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in w = loopback(0);
    if (wakeFd == kNoSocket || ::bind(wakeFd, reinterpret_cast<sockaddr*>(&w), sizeof w) != 0)
      return fail("serve: no wake-up socket");
    w.sin_port = htons(uint16_t(boundPort(wakeFd)));
    if (::connect(wakeFd, reinterpret_cast<sockaddr*>(&w), sizeof w) != 0 ||
        !setNonBlocking(wakeFd))
      return fail("serve: no wake-up socket");
    return {};
  }

  // ------------------------------------------------------------ checks

  bool hostAllowed(const Request& req) const {
    std::string host = req.headerOr("host");
    std::string p = std::to_string(port);
    return host == "127.0.0.1:" + p || host == "localhost:" + p;
  }
  bool originAllowed(const Request& req) const {
    const std::string* origin = req.header("origin");
    if (!origin) return true;
    std::string p = std::to_string(port);
    return *origin == "http://127.0.0.1:" + p || *origin == "http://localhost:" + p;
  }
  bool tokenPresented(const Request& req) const {
    std::string auth = req.headerOr("authorization");
    if (startsWith(auth, "Bearer ") && constantTimeEquals(auth.substr(7), opts.token)) return true;
    auto t = queryParam(req.query, "token");
    return t && constantTimeEquals(*t, opts.token);
  }

  // ------------------------------------------------------------ connection life

  void closeConn(uint64_t id) {
    auto it = conns.find(id);
    if (it == conns.end()) return;
    closeSocket(it->second.fd);
    conns.erase(it);
  }

  void send(Conn& c, const Reply& r) {
    c.out = serialize(r);
    c.outPos = 0;
    c.closeAfter = r.close;
    c.state = State::kWriting;
    c.deadline = SteadyClock::now() + kWriteTime;
  }

  void waitForRequest(Conn& c) {
    c.state = State::kReading;
    c.req.reset();
    c.headEnd = 0;
    c.bodyLen = 0;
    c.waitingSince = SteadyClock::now();
    c.deadline = c.waitingSince + opts.headTime;
  }

  void acceptAll() {
    for (;;) {
      // At the bound a connection is taken only when an idle one can give way; the rest stay
      // queued in the kernel until there is room.
      if (conns.size() >= kMaxConnections && !evictIdle()) return;
      socket_t fd = ::accept(listener, nullptr, nullptr);
      if (fd == kNoSocket) return;
      if (!setNonBlocking(fd)) {
        closeSocket(fd);
        continue;
      }
      int on = 1;  // replies are written whole: Nagle would only hold the last segment back
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on);
      Conn c;
      c.fd = fd;
      c.id = nextId++;
      waitForRequest(c);
      conns.emplace(c.id, std::move(c));
    }
  }

  // A connection that may give way: one only draining, or one that has waited kIdleGrace for a
  // request without sending a byte of it (a fresh one is about to send and must not be cut).
  bool evictable(const Conn& c, SteadyClock::time_point now) const {
    return c.state == State::kDraining ||
           (c.state == State::kReading && c.in.empty() && now - c.waitingSince >= kIdleGrace);
  }
  bool anyEvictable() const {
    auto now = SteadyClock::now();
    for (const auto& [id, c] : conns)
      if (evictable(c, now)) return true;
    return false;
  }

  // Drops a connection that is only draining, else the oldest idle one waiting for its request,
  // preferring one that never presented the token. False when none may give way.
  bool evictIdle() {
    std::optional<uint64_t> pick;
    auto now = SteadyClock::now();
    for (auto& [id, c] : conns) {
      if (!evictable(c, now)) continue;
      if (c.state == State::kDraining) {
        pick = id;
        break;
      }
      if (!c.authed) {
        pick = id;
        break;
      }
      if (!pick) pick = id;
    }
    if (!pick) return false;
    closeConn(*pick);
    return true;
  }

  // Reads what the socket holds; false when the connection is gone.
  // A request's bytes are taken only as far as it needs (its head, then its body and the next
  // head), and a round reads at most 1 MiB, so one client can neither fill memory nor hold the
  // loop.
  bool readSome(Conn& c) {
    char buf[16384];
    for (int round = 0; round < 64; ++round) {
      if (c.state == State::kReading &&
          c.in.size() >= (c.req ? c.headEnd + c.bodyLen + kMaxHead : kMaxHead + 1))
        return true;
      auto n = ::recv(c.fd, buf, sizeof buf, 0);
      if (n > 0) {
        if (c.state == State::kStream || c.state == State::kDraining) continue;  // nothing to say
        c.in.append(buf, size_t(n));
        if (size_t(n) < sizeof buf) return true;
        continue;
      }
      if (n == 0) return false;
      return wouldBlock();
    }
    return true;
  }

  // Writes what is pending; false when the connection is gone.
  bool writeSome(Conn& c) {
    if (!sendSome(c.fd, c.out, c.outPos)) return false;
    if (c.outPos < c.out.size()) return true;
    c.out.clear();
    c.outPos = 0;
    return true;
  }

  // Writes pending bytes; once a reply is out, closes or waits for the next request (which may
  // already be buffered). False when the connection is to be closed.
  bool flush(Conn& c) {
    while (c.state == State::kWriting || c.state == State::kStream) {
      if (!writeSome(c)) return false;
      if (!c.out.empty() || c.state == State::kStream) return true;
      if (c.closeAfter) {
#ifdef _WIN32
        shutdown(c.fd, SD_SEND);
#else
        shutdown(c.fd, SHUT_WR);
#endif
        c.state = State::kDraining;
        c.in.clear();
        c.deadline = SteadyClock::now() + kDrainTime;
        return true;
      }
      waitForRequest(c);
      process(c);
    }
    return true;
  }

  // Advances a reading connection as far as its bytes allow.
  void process(Conn& c) {
    if (c.state != State::kReading) return;
    if (!c.req) {
      size_t end = c.in.find("\r\n\r\n");
      if (end == std::string::npos) {
        // Blank lines before a request are allowed and skipped.
        while (startsWith(c.in, "\r\n")) c.in.erase(0, 2);
        if (c.in.size() > kMaxHead) send(c, errorReply(431, "request head too large", true));
        return;
      }
      if (end + 4 > kMaxHead) return send(c, errorReply(431, "request head too large", true));
      Request req;
      if (!parseHead(std::string_view(c.in).substr(0, end), req))
        return send(c, errorReply(400, "malformed request", true));
      c.headEnd = end + 4;
      if (req.header("transfer-encoding"))
        return send(c, errorReply(411, "a request body needs a Content-Length", true));
      size_t len = 0;
      if (const std::string* cl = req.header("content-length")) {
        if (cl->empty() || cl->size() > 12 ||
            cl->find_first_not_of("0123456789") != std::string::npos)
          return send(c, errorReply(400, "malformed Content-Length", true));
        len = size_t(std::stoull(*cl));
      }
      for (const auto& [k, v] : req.headers)
        if (k == "content-length" && v != req.headerOr("content-length"))
          return send(c, errorReply(400, "conflicting Content-Length", true));
      // Refused before its body is read: a client without the token never makes us hold one.
      // The page's own files are public (they are the program's); only /api/ needs the token,
      // which the page sends as a header: no cookie, since a cookie reaches every port of a host.
      if (!hostAllowed(req)) return send(c, errorReply(403, "forbidden host", true));
      if (!originAllowed(req)) return send(c, errorReply(403, "forbidden origin", true));
      const bool api = startsWith(req.path, "/api/");
      if (api && !tokenPresented(req))
        return send(c, errorReply(401, "missing or wrong token", true));
      if (!api && len) return send(c, errorReply(413, "request body too large", true));
      c.authed = c.authed || api;
      if (len > kMaxBody) return send(c, errorReply(413, "request body too large", true));
      if (iequals(req.headerOr("expect"), "100-continue")) {
        // Sent at once and small enough for any socket buffer.
        static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
        (void)::send(c.fd, kContinue, int(sizeof kContinue - 1), kSendFlags);
      }
      c.bodyLen = len;
      c.req = std::move(req);
      c.deadline = SteadyClock::now() + kBodyTime;
    }
    if (c.in.size() < c.headEnd + c.bodyLen) return;
    c.req->body = c.in.substr(c.headEnd, c.bodyLen);
    c.in.erase(0, c.headEnd + c.bodyLen);
    Request req = std::move(*c.req);
    c.req.reset();
    handle(c, std::move(req));
  }

  bool keepAlive(const Request& req) const {
    std::string conn = toLowerAscii(req.headerOr("connection"));
    if (req.minorVersion == 0) return conn.find("keep-alive") != std::string::npos;
    return conn.find("close") == std::string::npos;
  }

  void handle(Conn& c, Request req) {
    bool close = !keepAlive(req);
    auto answer = [&](Reply r) {
      r.close = r.close || close;
      send(c, r);
    };
    if (req.path == "/api/call") {
      if (req.method != "POST") return answer(errorReply(405, "use POST"));
      return startCall(c, std::move(req), close);
    }
    if (req.method != "GET") return answer(errorReply(405, "method not allowed"));
    if (req.path == "/api/events") return startStream(c);

    const PageAsset* a = findPageAsset(req.path);
    Reply r;
    if (!a) {
      r.status = 404;
      r.type = "text/plain";
      r.body = "not found";
      return answer(std::move(r));
    }
    // The page's policy is in index.html (every shell loads the same file); framing is refused
    // here, but for the plugin frames' loader, which only the page itself may frame.
    if (req.path == "/plugin-frame.html") {
      r.headers.emplace_back("Content-Security-Policy", "frame-ancestors 'self'");
    } else {
      r.headers.emplace_back("Content-Security-Policy", "frame-ancestors 'none'");
      r.headers.emplace_back("X-Frame-Options", "DENY");
    }
    r.headers.emplace_back("Referrer-Policy", "no-referrer");
    r.headers.emplace_back("Cache-Control", "no-store");
    r.type = std::string(a->mime);
    r.body = std::string(a->data);
    answer(std::move(r));
  }

  void startCall(Conn& c, Request req, bool close) {
    c.state = State::kBusy;
    uint64_t id = c.id;
    socket_t fd = c.fd;
    std::string page = req.headerOr("x-tulvo-page");
    bool queued =
        calls->trySubmit([this, id, fd, close, page = std::move(page), body = std::move(req.body)] {
          Reply r = callReply(body, page);
          r.close = r.close || close;
          Done d{id, serialize(r), 0, r.close};
          // The loop never touches a busy connection's socket, so the reply goes out from here at
          // once instead of after waking the loop; what the socket does not take, the loop writes.
          (void)sendSome(fd, d.bytes, d.written);
          {
            std::lock_guard lk(mu);
            done.push_back(std::move(d));
          }
          wake();
        });
    if (!queued) send(c, errorReply(503, "busy: too many calls in flight", close));
  }

  Reply callReply(const std::string& text, const std::string& page) {
    auto parsed = parseJsonBounded(text);
    if (!parsed && jsonNestingDepth(text) > kMaxJsonDepth)
      return errorReply(400, "malformed request: " + parsed.error());
    if (!parsed || !parsed->is_object())
      return errorReply(400, "malformed request: expected a JSON object");
    const json& body = *parsed;
    auto m = body.find("method");
    if (m == body.end() || !m->is_string())
      return errorReply(400, "malformed request: no method name");
    auto a = body.find("args");
    const json noArgs = json::array();
    const json& args = a == body.end() || a->is_null() ? noArgs : *a;
    auto r = app.callFromPage(page, m->get<std::string>(), args);
    if (!r) return jsonReply(200, {{"error", r.error()}});
    // Around the result's own text: a wrapper object would copy the whole result once more.
    Reply reply;
    reply.body = "{\"result\":";
    reply.body += r->dump(-1, ' ', false, json::error_handler_t::replace);
    reply.body += '}';
    return reply;
  }

  void startStream(Conn& c) {
    size_t streams = 0;
    std::optional<uint64_t> oldest;
    for (auto& [id, o] : conns)
      if (o.state == State::kStream) {
        ++streams;
        if (!oldest) oldest = id;
      }
    if (streams >= kMaxStreams && oldest) closeConn(*oldest);
    c.state = State::kStream;
    c.out =
        "HTTP/1.1 200 OK\r\nContent-Type: text/event-stream\r\nCache-Control: no-cache\r\n"
        "X-Content-Type-Options: nosniff\r\nReferrer-Policy: no-referrer\r\nConnection: "
        "close\r\n\r\n";
    c.outPos = 0;
    c.lastWrite = SteadyClock::now();
    c.in.clear();
  }

  // ------------------------------------------------------------ the loop

  void takeQueued() {
    std::vector<Done> replies;
    std::vector<std::string> names;
    {
      std::lock_guard lk(mu);
      replies.swap(done);
      names.swap(events);
    }
    std::vector<uint64_t> gone;
    for (auto& d : replies) {
      auto it = conns.find(d.conn);
      if (it == conns.end()) continue;
      Conn& c = it->second;
      c.out = std::move(d.bytes);
      c.outPos = d.written;
      c.closeAfter = d.close;
      c.state = State::kWriting;
      c.deadline = SteadyClock::now() + kWriteTime;
      if (!flush(c)) gone.push_back(d.conn);  // written at once, not on the next round
    }
    for (uint64_t id : gone) closeConn(id);
    if (names.empty()) return;
    std::string frames;
    for (const auto& n : names) frames += sseFrame(n);
    std::vector<uint64_t> behind;
    for (auto& [id, c] : conns) {
      if (c.state != State::kStream) continue;
      c.out += frames;
      if (c.out.size() - c.outPos > kMaxStreamBacklog) behind.push_back(id);
    }
    for (uint64_t id : behind) closeConn(id);
  }

  void loop() {
    std::vector<pollfd> fds;
    std::vector<uint64_t> ids;
    while (!stopping) {
      auto now = SteadyClock::now();
      // Deadlines and stream keep-alives.
      std::vector<uint64_t> expired;
      auto next = now + 1s;
      for (auto& [id, c] : conns) {
        if (c.state == State::kStream) {
          if (c.out.size() == c.outPos && now - c.lastWrite >= kKeepAliveComment)
            c.out += ": keep-alive\n\n";
          if (c.out.size() > c.outPos) c.lastWrite = now;
          continue;
        }
        if (c.state == State::kBusy) continue;
        if (now >= c.deadline) expired.push_back(id);
        else next = std::min(next, c.deadline);
      }
      for (uint64_t id : expired) closeConn(id);

      fds.clear();
      ids.clear();
      bool room = conns.size() < kMaxConnections || anyEvictable();
      fds.push_back({listener, room ? short(POLLIN) : short(0), 0});
      fds.push_back({wakeFd, POLLIN, 0});
      for (auto& [id, c] : conns) {
        short ev = 0;
        if (c.state == State::kReading || c.state == State::kStream || c.state == State::kDraining)
          ev |= POLLIN;
        if ((c.state == State::kWriting || c.state == State::kStream) && c.out.size() > c.outPos)
          ev |= POLLOUT;
        fds.push_back({c.fd, ev, 0});
        ids.push_back(id);
      }
      int ms = int(std::chrono::duration_cast<std::chrono::milliseconds>(next - now).count()) + 1;
      int n = pollSockets(fds.data(), fds.size(), std::max(ms, 1));
      if (stopping) break;
      if (n < 0) continue;

      if (fds[1].revents & POLLIN) {
        char b[64];
        while (::recv(wakeFd, b, sizeof b, 0) > 0) {}
      }
      takeQueued();
      for (size_t i = 0; i < ids.size(); ++i) {
        short rev = fds[i + 2].revents;
        if (!rev) continue;
        auto it = conns.find(ids[i]);
        if (it == conns.end()) continue;
        Conn& c = it->second;
        bool alive = true;
        if (rev & (POLLIN | POLLHUP | POLLERR)) {
          if (c.state == State::kReading || c.state == State::kStream ||
              c.state == State::kDraining)
            alive = readSome(c);
          else if (c.state == State::kWriting && (rev & (POLLHUP | POLLERR))) alive = false;
        }
        if (alive && c.state == State::kReading) process(c);
        if (alive) alive = flush(c);
        if (!alive) closeConn(ids[i]);
      }
      if (fds[0].revents & POLLIN) acceptAll();
    }
  }
};

HttpShell::HttpShell(App& app, ServeOptions opts)
    : impl_(std::make_unique<Impl>(app, std::move(opts))) {
  if (impl_->opts.token.empty()) impl_->opts.token = randomToken();
}

HttpShell::~HttpShell() { quit(); }

Result<std::string> HttpShell::bind() {
  if (auto r = impl_->open(); !r) return fail(r.error());
  return "http://127.0.0.1:" + std::to_string(impl_->port) + "/?token=" + impl_->opts.token;
}

void HttpShell::run(const std::function<void()>& answering) {
  impl_->calls = std::make_unique<TaskPool>(kCallWorkers, kCallQueue);
  // Calls are answered from here on: the loop starts now, and the start-up steps run beside it.
  if (answering) answering();
  if (!impl_->opts.appShell) impl_->app.startupInBackground(this);
  impl_->loop();
  // The steps still running may send events to this shell: it outlives them.
  if (!impl_->opts.appShell) impl_->app.waitForStartup();
}

void HttpShell::emitEvent(const std::string& name) {
  {
    std::lock_guard lk(impl_->mu);
    impl_->events.push_back(name);
  }
  impl_->wake();
}

void HttpShell::quit() {
  impl_->stopping = true;
  impl_->wake();
}

int HttpShell::port() const { return impl_->port; }
const std::string& HttpShell::token() const { return impl_->opts.token; }

}  // namespace tulvo
