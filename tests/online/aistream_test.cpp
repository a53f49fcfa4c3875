/*
 * Runs the streamed-answer code from the inside out: first the reader that cuts a byte stream into
 * events, then a direct request to a provider, then the choice between direct route and service,
 * and last the registry that runs answers on threads of their own. The HTTP tests script a local
 * server piece by piece, so where a piece ends is part of the test input. Text reaches the caller
 * through a callback while the returned status tells how the answer ended, and the two are checked
 * apart because a failed stream can still have delivered text. The registry tests poll with a
 * ten-second limit wherever they wait for a finished answer.
 */
#include "online/aistream.hpp"

#include <gtest/gtest.h>

#include "os/linux/linux_os.hpp"
#include "support/fake_product.hpp"
#include "support/fake_sse.hpp"

namespace tulvo::online {
namespace {

using namespace std::chrono_literals;

// Feeds the pieces in order to one reader, so a line begun in one piece can end in the next. Each
// event is copied into a string because the callback gets only a view, which need not outlive the
// call.
std::vector<std::string> eventsOf(SseReader& r, const std::vector<std::string>& pieces) {
  std::vector<std::string> out;
  for (const auto& p : pieces)
    EXPECT_TRUE(r.feed(p, [&](std::string_view d) {
      out.emplace_back(d);
      return true;
    }));
  return out;
}

TEST(SseReader, EventsWhereverThePiecesAreCut) {
  // Every line ending, a comment, a field it skips, two data lines, and "é" (two bytes).
  const std::string stream =
      ": keep-alive\r\ndata: {\"a\":\"é\"}\r\n\r\nevent: x\ndata: one\ndata:two\n\n"
      "data: cr\r\rdata: [DONE]\n\n";
  // The comment and the event line yield nothing. The two data lines before one blank line join
  // with a newline, and "data:two" gives the same kind of text as "data: one", since the blank
  // after the colon is optional. In "cr\r\r" the first return ends the line and the second is the
  // blank line that ends the event.
  const std::vector<std::string> want = {"{\"a\":\"é\"}", "one\ntwo", "cr", "[DONE]"};
  // The range includes both ends, so the first or the last piece is empty once; an empty piece
  // must be accepted and change nothing. Other cuts fall between "\r" and "\n" or between the two
  // bytes of "é".
  for (size_t cut = 0; cut <= stream.size(); ++cut) {
    SseReader r;
    EXPECT_EQ(eventsOf(r, {stream.substr(0, cut), stream.substr(cut)}), want) << "cut at " << cut;
  }
  // One byte per call puts a boundary everywhere at once, so the reader's state must survive a
  // long run of calls and not just one cut.
  SseReader bytewise;
  std::vector<std::string> pieces;
  for (char c : stream) pieces.emplace_back(1, c);
  EXPECT_EQ(eventsOf(bytewise, pieces), want);
}

TEST(SseReader, AnOverlongLineFails) {
  SseReader r;
  // The limit holds for the line gathered so far, not for one piece. The first call leaves half
  // the limit plus the six bytes of "data: " without a line ending; the second adds the other half
  // and two bytes more, which takes the same line past the limit.
  std::string big(kSseMaxLine / 2, 'x');
  EXPECT_TRUE(r.feed("data: " + big, [](std::string_view) { return true; }));
  EXPECT_FALSE(r.feed(big + "yy", [](std::string_view) { return true; }));
  // The callbacks return true, so the refusal can only come from the length, and overlong() has to
  // say so.
  EXPECT_TRUE(r.overlong());
}

// Makes one complete event in the chat completions form. Without a finish reason the field is
// present but null, as in the middle of an answer; the closing blank line is what makes the reader
// hand the event over.
std::string chatEvent(const std::string& text, const char* finish = nullptr) {
  // The extra pair of braces makes the array hold one object; with fewer, the JSON library could
  // read the pairs as array elements instead.
  json j = {{"choices", json::array({{{"delta", {{"content", text}}},
                                      {"finish_reason", finish ? json(finish) : json()}}})}};
  return "data: " + j.dump() + "\n\n";
}
// The same for Gemini. Here an unfinished event leaves finishReason out instead of setting it to
// null, and the lines end in "\r\n", so both line endings pass through the whole request path.
std::string geminiEvent(const std::string& text, const char* finish = nullptr) {
  json c = {{"content", {{"parts", json::array({{{"text", text}}})}, {"role", "model"}}}};
  if (finish) c["finishReason"] = finish;
  return "data: " + json({{"candidates", json::array({c})}}).dump() + "\r\n\r\n";
}

class StreamDirectTest : public ::testing::Test {
 protected:
  // What one request came to. The text and the number of callback calls are kept even when status
  // is a failure, so a test can check what had been delivered by then.
  struct Got {
    Status status;
    std::string text;
    size_t pieces = 0;
  };
  // Sends one request to the scripted server and blocks until it ends, so sse.script() has to come
  // first. The five-second idle default is far longer than a local server needs; tests of stalled
  // streams pass their own.
  Got run(const std::string& provider, std::chrono::milliseconds idle = 5s,
          CancelledFn cancelled = nullptr) {
    Got g;
    DirectRoute route{provider, sse.url(), "sk-1", 5s};
    g.status = streamDirect(
        *http, route, "hi?",
        [&](std::string_view d) {
          g.text += d;
          ++g.pieces;
          // Counted in the fixture and not in g, because a test's cancel callback must see it
          // while run() is still busy.
          ++arrived;
          return true;
        },
        cancelled, idle);
    return g;
  }
  test::FakeSse sse;
  std::shared_ptr<os::HttpClient> http = os::makeCurlHttpClient();
  // Never reset, so it counts across runs within one test.
  std::atomic<int> arrived{0};
};

TEST_F(StreamDirectTest, ChatCompletionsStreamPieceByPiece) {
  // "ü" cut between its two bytes, and a line cut in the middle of its JSON.
  std::string e2 = chatEvent("ü!");
  // The JSON library writes "ü" as its two raw bytes, the first being 0xC3, so adding one puts the
  // cut right behind that byte. The next seven bytes are the second half of "ü" and the text up to
  // the "f" of finish_reason, so the second cut falls inside the JSON.
  size_t u = e2.find("\xc3") + 1;
  sse.script({": OPENROUTER PROCESSING\n\n", chatEvent("  Gr"), e2.substr(0, u), e2.substr(u, 7),
              e2.substr(u + 7), chatEvent("", "stop"), "data: [DONE]\n\n"});
  auto g = run("openai");
  ASSERT_TRUE(g.status) << g.status.error();
  EXPECT_EQ(g.text, "Grü!") << "leading blanks go, as a whole answer loses them";
  EXPECT_EQ(sse.requestLine(), "POST /v1/chat/completions HTTP/1.1");
  json body = json::parse(sse.requestBody());
  // The route carries no model, so the model checked below is the one chosen for the provider
  // name.
  EXPECT_EQ(body["stream"], true);
  EXPECT_EQ(body["model"], "gpt-4o-mini");
}

TEST_F(StreamDirectTest, GeminiStreamsThroughStreamGenerateContent) {
  // There is no [DONE] here: the finish reason in the last event ends the answer. That event's
  // text is empty and must not reach the callback, hence two pieces from three events.
  sse.script({geminiEvent("Hel"), geminiEvent("lo"), geminiEvent("", "STOP")});
  auto g = run("gemini");
  ASSERT_TRUE(g.status) << g.status.error();
  EXPECT_EQ(g.text, "Hello");
  EXPECT_EQ(g.pieces, 2u);
  // Gemini takes the model in the path and the key in the query, and alt=sse asks for events
  // instead of one JSON array.
  EXPECT_EQ(sse.requestLine(),
            "POST /v1beta/models/gemini-2.5-flash:streamGenerateContent?alt=sse&key=sk-1 "
            "HTTP/1.1");
}

TEST_F(StreamDirectTest, FailuresKeepWhatArrivedButAreNeverTheAnswer) {
  // A stream that closes without a finish mark is a failure even if all its text looks complete.
  // In the groq case the line never ends, so its "ha" is never parsed: nothing was delivered and
  // the error is the one for an empty answer. The 401 body is plain JSON and no event, yet its
  // message must still be found.
  struct Case {
    std::string provider;
    std::vector<std::string> pieces;
    int status;
    std::string error;  // the start of the failure text
    std::string arrived;
  } cases[] = {
      {"openai", {chatEvent("half")}, 200, "the stream ended before", "half"},
      {"gemini", {geminiEvent("half")}, 200, "the stream ended before", "half"},
      {"groq", {"data: {\"choices\": [{\"delta\": {\"content\": \"ha"}, 200, "empty response", ""},
      {"openai",
       {chatEvent("so far"), "data: {\"error\":{\"message\":\"quota exceeded\"}}\n\n"},
       200,
       "API error: quota exceeded",
       "so far"},
      {"openai", {R"({"error":{"message":"bad key"}})"}, 401, "API error: bad key", ""},
      {"openai", {"data: not json\n\n"}, 200, "parse error: ", ""},
      {"openai", {"data: [DONE]\n\n"}, 200, "empty response", ""},
  };
  for (const auto& c : cases) {
    sse.script(c.pieces, c.status);
    auto g = run(c.provider);
    ASSERT_FALSE(g.status) << c.error;
    // Only the start is compared, because some errors go on with details from the parser.
    EXPECT_TRUE(g.status.error().starts_with(c.error)) << g.status.error();
    EXPECT_EQ(g.text, c.arrived);
  }
}

TEST_F(StreamDirectTest, AServerThatIgnoresStreamingAnswersInOnePiece) {
  // The reply is one JSON object with "message" where a stream has "delta". A whole answer is
  // trimmed at both ends, so "  4 " arrives as "4".
  sse.script({R"({"choices":[{"message":{"role":"assistant","content":"  4 "}}]})"}, 200,
             "application/json");
  auto g = run("openrouter");
  ASSERT_TRUE(g.status) << g.status.error();
  EXPECT_EQ(g.text, "4");
  EXPECT_EQ(g.pieces, 1u);
}

TEST_F(StreamDirectTest, AStalledStreamEndsAtTheIdleBound) {
  sse.script({chatEvent("waiting"), test::FakeSse::kHold});
  // One second keeps the test short. The idle bound counts as a network failure, and the text from
  // before the stall stays delivered.
  auto g = run("openai", 1s);
  ASSERT_FALSE(g.status);
  EXPECT_TRUE(g.status.error().starts_with("network error: ")) << g.status.error();
  EXPECT_EQ(g.text, "waiting");
}

TEST_F(StreamDirectTest, CancelEndsAStalledStream) {
  // The idle bound of sixty seconds is out of the way here, so the cancel callback has to end the
  // wait. It turns true only after a piece has arrived, so the request is well under way by then.
  sse.script({chatEvent("one"), test::FakeSse::kHold});
  // Cancelled once the first piece is in, while the stream stalls: it must still notice.
  auto g = run("openai", 60s, [&] { return arrived > 0; });
  ASSERT_FALSE(g.status);
  EXPECT_EQ(g.status.error(), "cancelled");
}

TEST_F(StreamDirectTest, TenMegabytesOfPiecesStopAtTheBound) {
  // One piece holds 4,000 characters of text, a batch 100 pieces and the script 26 batches:
  // 10,400,000 characters. That must stay above kAIMaxBody, or the stream would end normally.
  std::string piece = chatEvent(std::string(4000, 'x'));
  std::string many;
  for (int i = 0; i < 100; ++i) many += piece;
  std::vector<std::string> pieces(26, many);  // ~10.4 MB of text
  pieces.push_back("data: [DONE]\n\n");
  sse.script(pieces);
  auto g = run("openai");
  ASSERT_FALSE(g.status);
  EXPECT_EQ(g.status.error(), kAITooLarge);
  EXPECT_LE(g.text.size(), kAIMaxBody);
  // The text stops less than two pieces short of the bound, which shows that pieces were delivered
  // up to the limit and not dropped from the start.
  EXPECT_GT(g.text.size(), kAIMaxBody - 8000);
}

// ---------------------------------------------------------------- the route and the registry

TEST(StreamAI, FailuresAreReportedAndTheUserGetsOneText) {
  test::FakeSse sse;
  test::FakeProduct svc;
  auto http = os::makeCurlHttpClient();
  ServiceClient service{http, [&] { return svc.url(); }};
  std::vector<std::string> reports;
  // The token picks the route: without one the question goes to the provider with the key, with
  // one it goes to the service. The last member gathers the reports, of which only the message is
  // kept.
  auto ctx = [&](std::string token, std::string key) {
    return AskContext{service, *http, std::move(token), DirectRoute{"openai", sse.url(), key, 5s},
                      [&](const std::string&, const std::string& m,
                          const std::map<std::string, std::string>&) { reports.push_back(m); }};
  };
  std::string got;
  auto collect = [&](std::string_view d) {
    got += d;
    return true;
  };
  // No finish mark follows, so the direct route fails. The caller gets the general text, while the
  // provider and the cause go only into the report.
  sse.script({chatEvent("partial")});
  auto r = streamAI(ctx("", "sk"), "q", collect, nullptr);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), aiUserError());
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_TRUE(reports[0].starts_with("AI direct (openai): the stream ended")) << reports[0];

  // Signed in: the proxy, whose answer is one piece.
  svc.on("POST /api/ai", 200, R"({"answer":"**4**","error":""})");
  // collect only appends, so the text of the failed stream has to go first.
  got.clear();
  // A key is given too: the token takes precedence over it.
  ASSERT_TRUE(streamAI(ctx("a.b.c", "sk"), "q", collect, nullptr));
  EXPECT_EQ(got, "**4**");

  reports.clear();
  // Cancelled from the start. This error comes back as it is, not replaced by the general text, so
  // a caller can tell it from a failure.
  EXPECT_EQ(streamAI(ctx("", "sk"), "q", collect, [] { return true; }).error(), "cancelled");
  EXPECT_TRUE(reports.empty()) << "a cancelled answer is no failure";
}

TEST(AIStreams, ThePageReadsPiecesAndIsToldOncePerRead) {
  std::atomic<int> told{0};
  // The callback only says that there is something to read; the text itself is fetched with
  // read().
  AIStreams streams([&] { ++told; });
  std::mutex mu;
  std::condition_variable cv;
  bool go = false;
  // The function runs on another thread. It waits after two pieces so that the first read meets an
  // answer that is still going on.
  auto id = streams.start([&](const DeltaFn& d, const CancelledFn&) -> Status {
    d("a");
    d("bé");
    std::unique_lock lk(mu);
    cv.wait(lk, [&] { return go; });
    d("c");
    return {};
  });
  ASSERT_TRUE(id) << id.error();
  // Waits for at least n calls, with a limit so that a missing call fails the test instead of
  // hanging it.
  auto waitTold = [&](int n) {
    for (auto until = std::chrono::steady_clock::now() + 10s;
         told < n && std::chrono::steady_clock::now() < until;)
      std::this_thread::yield();
    EXPECT_GE(told.load(), n);
  };
  waitTold(1);
  EXPECT_EQ(told.load(), 1) << "two pieces before a read: one event";
  // The second argument is the position to read from, and next in the result is where the
  // following read goes on.
  auto c1 = streams.read(*id, 0);
  EXPECT_EQ(c1.text, "abé");
  EXPECT_FALSE(c1.done);
  {
    // Set under the mutex: otherwise the change could fall between the worker's check and its
    // sleep, and the wake-up would be lost.
    std::lock_guard lk(mu);
    go = true;
  }
  cv.notify_all();
  waitTold(2);
  AIStreamChunk c2;
  // Each round reads from c1.next again and not from the last position. So the final chunk holds
  // "c" even when an earlier round had already seen it without the end.
  for (auto until = std::chrono::steady_clock::now() + 10s;
       !c2.done && std::chrono::steady_clock::now() < until;)
    if (auto c = streams.read(*id, c1.next); (c2 = c).done) break;
  EXPECT_EQ(c2.text, "c");
  EXPECT_TRUE(c2.done);
  EXPECT_EQ(c2.error, "");
  auto gone = streams.read(*id, c2.next);
  EXPECT_TRUE(gone.done);
  EXPECT_EQ(gone.error, "no such answer") << "an answer read to its end is dropped";
}

TEST(AIStreams, CancelStopsAtOnceKeepingTheTextAndFailuresCarryTheirText) {
  AIStreams streams(nullptr);
  // Makes sure that "kept" was added before the cancel, since the two happen on different threads.
  std::atomic<bool> started{false};
  auto id = streams.start([&](const DeltaFn& d, const CancelledFn& cancelled) -> Status {
    d("kept");
    started = true;
    while (!cancelled()) std::this_thread::yield();
    EXPECT_FALSE(d("late")) << "nothing is added once stopped";
    // The worker's own "cancelled" does not reach the reader: the chunk below has stopped set and
    // an empty error.
    return fail("cancelled");
  });
  ASSERT_TRUE(id);
  while (!started) std::this_thread::yield();
  EXPECT_TRUE(streams.cancel(*id));
  // Read without waiting: cancel() itself marks the answer as done, however long the worker still
  // takes to notice.
  auto c = streams.read(*id, 0);
  EXPECT_EQ(c.text, "kept");
  EXPECT_TRUE(c.done);
  EXPECT_TRUE(c.stopped);
  EXPECT_EQ(c.error, "");

  auto bad = streams.start([](const DeltaFn& d, const CancelledFn&) -> Status {
    d("so far");
    return fail(aiUserError());
  });
  ASSERT_TRUE(bad);
  AIStreamChunk b;
  // Reading from 0 each time returns the whole text, so the last chunk holds both the text and the
  // error. The loop must end at the first done chunk, because that read drops the answer.
  for (auto until = std::chrono::steady_clock::now() + 10s;
       !b.done && std::chrono::steady_clock::now() < until;)
    b = streams.read(*bad, 0);
  EXPECT_EQ(b.text, "so far");
  EXPECT_EQ(b.error, aiUserError());
  EXPECT_FALSE(b.stopped);
}

TEST(AIStreams, AtMostFourAtOnceAndStopAllEndsThem) {
  AIStreams streams(nullptr);
  // Runs until it is told to stop, so each started answer keeps its place.
  auto hang = [](const DeltaFn&, const CancelledFn& cancelled) -> Status {
    while (!cancelled()) std::this_thread::sleep_for(1ms);
    return fail("cancelled");
  };
  for (size_t i = 0; i < kAIMaxStreams; ++i) ASSERT_TRUE(streams.start(hang));
  auto more = streams.start(hang);
  ASSERT_FALSE(more);
  EXPECT_EQ(more.error(), "too many AI answers at once");
  streams.stopAll();  // returns only once every thread is gone (the test would hang otherwise)
  // Stopping is final: a new answer is refused although the places are free again.
  EXPECT_FALSE(streams.start(hang));
}

}  // namespace
}  // namespace tulvo::online
