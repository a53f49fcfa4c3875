#include "online/aistream.hpp"

#include <thread>

#include "core/logger.hpp"
#include "core/strutil.hpp"

namespace tulvo::online {

// ---------------------------------------------------------------- event stream

bool SseReader::feed(std::string_view bytes, const OnEvent& onEvent) {
  size_t start = 0;
  for (size_t i = 0; i < bytes.size(); ++i) {
    char c = bytes[i];
    if (c != '\n' && c != '\r') {
      afterCr_ = false;
      continue;
    }
    // "\r\n" split across two pieces: the "\n" ends nothing new.
    if (c == '\n' && afterCr_ && i == start && partial_.empty()) {
      afterCr_ = false;
      start = i + 1;
      continue;
    }
    partial_.append(bytes.substr(start, i - start));
    if (!line(partial_, onEvent)) return false;
    partial_.clear();
    start = i + 1;
    afterCr_ = c == '\r';
    if (afterCr_ && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      ++i;
      ++start;
      afterCr_ = false;
    }
  }
  partial_.append(bytes.substr(start));
  if (partial_.size() + data_.size() > kSseMaxLine) {
    overlong_ = true;
    return false;
  }
  return true;
}

bool SseReader::line(std::string_view text, const OnEvent& onEvent) {
  if (text.empty()) {
    if (!hasData_) return true;
    std::string data = std::move(data_);
    data_.clear();
    hasData_ = false;
    return onEvent(data);
  }
  if (text[0] == ':') return true;  // a comment (keep-alives, "OPENROUTER PROCESSING")
  size_t colon = text.find(':');
  std::string_view name = text.substr(0, colon);
  std::string_view value = colon == std::string_view::npos ? "" : text.substr(colon + 1);
  if (!value.empty() && value[0] == ' ') value.remove_prefix(1);
  if (name != "data") return true;
  if (hasData_) data_ += '\n';
  data_.append(value);
  hasData_ = true;
  if (data_.size() > kSseMaxLine) {
    overlong_ = true;
    return false;
  }
  return true;
}

// ---------------------------------------------------------------- providers' pieces

namespace {

struct Piece {
  std::string text;
  bool finished = false;  // the provider said the answer is whole
};

std::string firstChoiceText(const json& j, bool& finished) {
  auto choices = j.find("choices");
  if (choices == j.end() || !choices->is_array() || choices->empty()) return "";
  const json& c = (*choices)[0];
  if (!c.is_object()) return "";
  auto fr = c.find("finish_reason");
  if (fr != c.end() && fr->is_string() && !fr->get<std::string>().empty()) finished = true;
  auto delta = c.find("delta");
  if (delta == c.end() || !delta->is_object()) return "";
  auto content = delta->find("content");
  return content != delta->end() && content->is_string() ? content->get<std::string>() : "";
}

std::string geminiText(const json& j, bool& finished) {
  auto cands = j.find("candidates");
  if (cands == j.end() || !cands->is_array() || cands->empty()) return "";
  const json& c = (*cands)[0];
  if (!c.is_object()) return "";
  auto fr = c.find("finishReason");
  if (fr != c.end() && fr->is_string() && !fr->get<std::string>().empty()) finished = true;
  auto content = c.find("content");
  if (content == c.end() || !content->is_object()) return "";
  auto parts = content->find("parts");
  if (parts == content->end() || !parts->is_array()) return "";
  std::string out;
  for (const json& p : *parts) {
    if (!p.is_object()) continue;
    auto t = p.find("text");
    if (t != p.end() && t->is_string()) out += t->get<std::string>();
  }
  return out;
}

// One event's data as a piece of the answer, or the route's error text.
Result<Piece> pieceOf(bool chat, std::string_view data) {
  Piece p;
  if (chat && trim(data) == "[DONE]") {
    p.finished = true;
    return p;
  }
  auto j = parseJsonBounded(data);
  if (!j) return fail("parse error: " + j.error());
  if (!j->is_object()) return fail("parse error: an event is not a JSON object");
  if (auto e = providerErrorText(*j)) return fail("API error: " + *e);
  p.text = chat ? firstChoiceText(*j, p.finished) : geminiText(*j, p.finished);
  return p;
}

bool is2xx(int status) { return status >= 200 && status < 300; }

}  // namespace

Status streamDirect(os::HttpClient& http, const DirectRoute& route, const std::string& question,
                    const DeltaFn& onDelta, const CancelledFn& cancelled,
                    std::chrono::milliseconds idle) {
  const bool chat = isChatCompletions(route.provider);
  os::HttpRequest req = directRequest(route, question, true);
  req.timeout = std::max<std::chrono::milliseconds>(route.timeout, kAIStreamTimeout);
  req.idleTimeout = idle;
  req.cancelled = cancelled;
  req.maxBody = kAIMaxBody + 1;  // a non-2xx answer's body

  enum class Form { unknown, events, whole } form = Form::unknown;
  SseReader sse;
  std::string whole;  // a server that ignored "stream": its JSON answer
  std::string failure;
  bool finished = false, any = false, stopped = false;
  size_t total = 0;

  auto onEvent = [&](std::string_view data) {
    if (finished) return true;  // what follows the end is not the answer
    auto p = pieceOf(chat, data);
    if (!p) {
      failure = p.error();
      return false;
    }
    finished = p->finished;
    std::string_view text = p->text;
    if (!any) {  // the answer's leading blanks go, as a whole answer loses them
      size_t lead = text.find_first_not_of(" \t\r\n");
      text.remove_prefix(lead == std::string_view::npos ? text.size() : lead);
    }
    if (text.empty()) return true;
    total += text.size();
    if (total > kAIMaxBody) {
      failure = kAITooLarge;
      return false;
    }
    any = true;
    if (!onDelta(text)) {
      stopped = true;
      return false;
    }
    return true;
  };
  req.sink = [&](std::string_view bytes) {
    if (form == Form::unknown) {
      size_t at = bytes.find_first_not_of(" \t\r\n");
      if (at == std::string_view::npos) return true;
      form = bytes[at] == '{' || bytes[at] == '[' ? Form::whole : Form::events;
    }
    if (form == Form::whole) {
      if (whole.size() + bytes.size() > kAIMaxBody) {
        failure = kAITooLarge;
        return false;
      }
      whole.append(bytes);
      return true;
    }
    if (sse.feed(bytes, onEvent)) return true;
    if (sse.overlong()) failure = "an event of the stream is longer than 1 MiB";
    return false;
  };

  auto r = http.send(req);
  if (stopped || (cancelled && cancelled())) return fail("cancelled");
  if (!failure.empty()) return fail(failure);
  if (!r) return fail("network error: " + r.error());
  if (!is2xx(r->status) || form == Form::whole) {
    // Not a stream: the whole answer (or its error) as the route without streaming reads it.
    auto a = answerFromBody(route.provider, is2xx(r->status) ? whole : r->body);
    if (!a) return fail(a.error());
    if (!a->empty() && !onDelta(*a)) return fail("cancelled");
    return {};
  }
  if (!finished) {
    if (!any) return fail("empty response");
    return fail("the stream ended before the answer was complete");
  }
  if (!any) return fail("empty response");
  return {};
}

Status streamAI(const AskContext& ctx, const std::string& question, const DeltaFn& onDelta,
                const CancelledFn& cancelled, std::chrono::milliseconds idle) {
  const bool direct = !ctx.direct.key.empty() && ctx.accessToken.empty();
  Status r;
  if (direct) {
    r = streamDirect(ctx.http, ctx.direct, question, onDelta, cancelled, idle);
  } else {
    auto a = askProxy(ctx.service, ctx.accessToken, question);
    if (!a) r = fail(a.error());
    else if (cancelled && cancelled()) r = fail("cancelled");
    else if (!a->empty() && !onDelta(*a)) r = fail("cancelled");
  }
  if (r) return r;
  if (r.error() == "cancelled") return r;
  return fail(reportAIFailure(ctx, direct, r.error()));
}

// ---------------------------------------------------------------- answers in flight

namespace {
// A finished answer nobody reads (its page went away) is dropped after this long.
constexpr auto kKeepFinished = std::chrono::minutes(5);
}  // namespace

AIStreams::AIStreams(std::function<void()> notify) : notify_(std::move(notify)) {}

AIStreams::~AIStreams() { stopAll(); }

void AIStreams::dropOld() {
  auto now = std::chrono::steady_clock::now();
  for (auto it = streams_.begin(); it != streams_.end();) {
    bool old = it->second->done && now - it->second->finishedAt > kKeepFinished;
    it = old ? streams_.erase(it) : std::next(it);
  }
}

Result<int64_t> AIStreams::start(Job job) {
  auto s = std::make_shared<Stream>();
  int64_t id;
  {
    std::lock_guard lk(mu_);
    if (stopping_) return fail("the launcher is closing");
    if (running_ >= kAIMaxStreams) return fail("too many AI answers at once");
    dropOld();
    id = nextId_++;
    streams_[id] = s;
    ++running_;
  }
  std::thread([this, s, job = std::move(job)] {
    auto deliver = [this, s](std::string_view delta) {
      bool tell = false;
      {
        std::lock_guard lk(mu_);
        if (s->cancel || s->done) return false;
        s->text.append(delta);
        tell = !notified_;
        notified_ = true;
      }
      if (tell && notify_) notify_();
      return true;
    };
    auto cancelled = [s] { return s->cancel.load(); };
    Status r;
    try {
      r = job(deliver, cancelled);
    } catch (const std::exception& e) {
      r = fail(std::string("the answer failed: ") + e.what());
    }
    finish(s, r);
  }).detach();
  return id;
}

void AIStreams::finish(const std::shared_ptr<Stream>& s, const Status& r) {
  bool tell = false;
  {
    std::lock_guard lk(mu_);
    if (!s->done) {
      s->done = true;
      s->finishedAt = std::chrono::steady_clock::now();
      if (s->cancel) s->stopped = true;
      else if (!r) s->error = r.error();
      tell = !notified_;
      notified_ = true;
    }
  }
  if (tell && notify_) notify_();
  // The thread's last touch of this object: stopAll may return as soon as the lock is released.
  std::lock_guard lk(mu_);
  --running_;
  idle_.notify_all();
}

AIStreamChunk AIStreams::read(int64_t id, int64_t from) {
  std::lock_guard lk(mu_);
  notified_ = false;
  AIStreamChunk c;
  auto it = streams_.find(id);
  if (it == streams_.end()) {
    c.done = true;
    c.error = "no such answer";
    return c;
  }
  const Stream& s = *it->second;
  size_t at = from < 0 ? 0 : std::min<size_t>(size_t(from), s.text.size());
  c.text = s.text.substr(at);
  c.next = int64_t(s.text.size());
  c.done = s.done;
  c.stopped = s.stopped;
  c.error = s.error;
  if (s.done) streams_.erase(it);
  return c;
}

bool AIStreams::cancel(int64_t id) {
  std::lock_guard lk(mu_);
  auto it = streams_.find(id);
  if (it == streams_.end() || it->second->done) return false;
  Stream& s = *it->second;
  s.cancel = true;
  // Done at once: the page keeps what arrived while the request winds down.
  s.done = true;
  s.stopped = true;
  s.finishedAt = std::chrono::steady_clock::now();
  return true;
}

void AIStreams::stopAll() {
  std::unique_lock lk(mu_);
  stopping_ = true;
  for (auto& [id, s] : streams_) s->cancel = true;
  idle_.wait(lk, [this] { return running_ == 0; });
}

}  // namespace tulvo::online
