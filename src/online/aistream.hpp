#pragma once
// AI answers as they arrive: the providers' streaming forms (server-sent events of the chat
// completions protocol and of Gemini's streamGenerateContent), and the registry of answers in
// flight that the page reads piece by piece.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "core/record.hpp"
#include "core/result.hpp"
#include "online/aichat.hpp"

namespace tulvo {

/// What ReadAIStream answers: the text that arrived after the offset asked for, the offset to ask
/// for next, and how the answer ended (`done`; then `stopped` when the user ended it, `error`
/// when it failed: the text that arrived before stays, and is not the whole answer).
struct AIStreamChunk {
  std::string text;
  int64_t next = 0;
  bool done = false;
  bool stopped = false;
  std::string error;
  bool operator==(const AIStreamChunk&) const = default;
};
constexpr auto recordDef(const AIStreamChunk*) {
  using C = AIStreamChunk;
  return record<C>("AIStreamChunk", field("text", &C::text), field("next", &C::next),
                   field("done", &C::done), field("stopped", &C::stopped),
                   field("error", &C::error));
}

}  // namespace tulvo

namespace tulvo::online {

/// The longest line of an event stream that is kept; a longer one fails the answer.
inline constexpr size_t kSseMaxLine = size_t(1) << 20;
/// A stream that sends nothing for this long has stalled (first bytes included).
inline constexpr std::chrono::seconds kAIStreamIdle{45};
/// The longest a streamed answer may take in all.
inline constexpr std::chrono::minutes kAIStreamTimeout{10};
/// Answers in flight at once; one more is refused.
inline constexpr size_t kAIMaxStreams = 4;

/// Server-sent events from pieces of bytes cut anywhere (inside a line, a UTF-8 sequence or a
/// "\r\n"). Lines end with "\n", "\r\n" or "\r"; an event is its "data" lines joined with "\n",
/// given at the blank line after them; comments and other fields are skipped. Not thread-safe.
class SseReader {
 public:
  using OnEvent = std::function<bool(std::string_view data)>;
  /// Feeds bytes; false when `onEvent` answered false or a line passed kSseMaxLine (`overlong`).
  bool feed(std::string_view bytes, const OnEvent& onEvent);
  bool overlong() const { return overlong_; }

 private:
  bool line(std::string_view text, const OnEvent& onEvent);
  std::string partial_;
  std::string data_;
  bool hasData_ = false;
  bool afterCr_ = false;
  bool overlong_ = false;
};

/// Gets the answer's pieces in order; false ends the answer (it is then stopped or failed).
using DeltaFn = std::function<bool(std::string_view delta)>;
using CancelledFn = std::function<bool()>;

/// The direct route, streamed: pieces go to `onDelta` as they arrive. Ok once the provider said
/// the answer is whole ("[DONE]", a finish reason); a stream that ends before, stalls past the
/// route's idle bound, passes kAIMaxBody or carries an "error" member fails with the detail. A
/// server that answers the whole JSON instead of a stream is taken as one piece.
Status streamDirect(os::HttpClient& http, const DirectRoute& route, const std::string& question,
                    const DeltaFn& onDelta, const CancelledFn& cancelled,
                    std::chrono::milliseconds idle = kAIStreamIdle);

/// The route rule of askAI, streamed: the direct route as above; the proxy answers in one piece.
/// A failure is reported as askAI reports it and answers aiUserError(); a cancelled answer fails
/// with "cancelled" and is not reported.
Status streamAI(const AskContext& ctx, const std::string& question, const DeltaFn& onDelta,
                const CancelledFn& cancelled, std::chrono::milliseconds idle = kAIStreamIdle);

/// Answers in flight, each on a thread of its own, read by the page piece by piece. `notify`
/// (any thread, no lock held) tells the page that some answer has news; it is called once per
/// read of the page at most, so a fast stream never floods the event channel.
class AIStreams {
 public:
  using Job = std::function<Status(const DeltaFn&, const CancelledFn&)>;
  explicit AIStreams(std::function<void()> notify);
  /// Ends every answer and waits for their threads.
  ~AIStreams();

  /// Runs `job` on a new thread; answers the answer's id, or an error when kAIMaxStreams run.
  Result<int64_t> start(Job job);
  /// The text after byte offset `from` (an offset a read answered; cut at pieces, so never
  /// inside a UTF-8 sequence). An unknown id answers done with an error. A finished answer is
  /// dropped once read to its end.
  AIStreamChunk read(int64_t id, int64_t from);
  /// Ends the answer: it reads as done and stopped at once, with the text that arrived.
  bool cancel(int64_t id);
  /// Cancels every answer and waits until their threads are gone.
  void stopAll();

 private:
  struct Stream {
    std::string text;
    bool done = false;
    bool stopped = false;
    std::string error;
    std::atomic<bool> cancel{false};
    std::chrono::steady_clock::time_point finishedAt{};
  };
  void finish(const std::shared_ptr<Stream>& s, const Status& r);
  void dropOld();

  std::function<void()> notify_;
  std::mutex mu_;
  std::condition_variable idle_;
  std::map<int64_t, std::shared_ptr<Stream>> streams_;
  int64_t nextId_ = 1;
  size_t running_ = 0;
  bool notified_ = false;  // an event is out that no read has answered yet
  bool stopping_ = false;
};

}  // namespace tulvo::online
