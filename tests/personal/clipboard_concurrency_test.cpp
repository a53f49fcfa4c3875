// Captures, page queries, deletes and clears on several threads at once (run under the thread
// sanitizer build as well).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "personal/clip_fixture.hpp"
#include "personal/clipboard_capture.hpp"
#include "personal/dib.hpp"

namespace tulvo::personal::test {
namespace {

class ClipConcurrency : public ClipTest {
 protected:
  std::shared_ptr<os::fake::FakeClipboard> cb = std::make_shared<os::fake::FakeClipboard>();
  std::unique_ptr<ClipboardManager> mgr = make();
  ClipboardMonitor mon{*mgr, cb,
                       [this](std::chrono::milliseconds d) {
                         clock.advance(d);
                         return false;
                       },
                       tempHome.home()};

  static std::string png(int width) {
    RgbaImage img;
    img.width = width;
    img.height = 1;
    img.rgba.assign(size_t(width) * 4, 255);
    return *encodePng(img);
  }
  // Captures texts and images of growing size through the monitor, one at a time.
  void captureLoop(int n) {
    mon.begin();
    for (int i = 0; i < n; ++i) {
      if (i % 3 == 0) cb->copyImage(os::ClipFormat::Png, png(i + 1));
      else cb->copyText("captured " + std::to_string(i));
      mon.tick();
    }
  }
  void queryLoop(const std::atomic<bool>& done) {
    while (!done) {
      auto h = mgr->getHistory();
      (void)mgr->searchClipboard("captured", "");
      (void)mgr->searchClipboard("added", "text");
      (void)mgr->getCategories();
      (void)mgr->filterByCategory("image");
      if (!h.empty()) {
        (void)mgr->getClipboardImage(h.front().id);
        (void)mgr->getImagePath(h.front().id);
      }
    }
  }
};

TEST_F(ClipConcurrency, ClipboardParallelAddsLoseNothing) {
  constexpr int kPerThread = 40;
  std::atomic<bool> done{false};
  std::vector<std::thread> adders;
  for (int t = 0; t < 3; ++t)
    adders.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i)
        mgr->addEntry(text("clip_t" + std::to_string(t) + "_" + std::to_string(i),
                           "added " + std::to_string(t * 1000 + i)));
    });
  std::thread capturer([&] { captureLoop(kPerThread); });
  std::thread reader([&] { queryLoop(done); });
  std::thread deleter([&] {
    for (int i = 0; i < 30; ++i) mgr->deleteEntry("clip_missing");
  });
  for (auto& a : adders) a.join();
  capturer.join();
  deleter.join();
  done = true;
  reader.join();

  EXPECT_EQ(mgr->size(), size_t(3 * kPerThread + kPerThread));
  for (int t = 0; t < 3; ++t)
    for (int i = 0; i < kPerThread; i += 13) {
      auto hits = mgr->searchClipboard("added " + std::to_string(t * 1000 + i), "");
      ASSERT_FALSE(hits.empty());
      EXPECT_EQ(hits[0].id, "clip_t" + std::to_string(t) + "_" + std::to_string(i));
    }
  for (const auto& e : mgr->filterByCategory("image"))
    EXPECT_TRUE(looksLikePng(base64Decoded(e.content)));
  EXPECT_EQ(make()->getHistory(), mgr->getHistory());
}

TEST_F(ClipConcurrency, ClipboardCapturesWithDeletesAndClears) {
  std::atomic<bool> done{false};
  std::thread capturer([&] { captureLoop(90); });
  std::thread reader1([&] { queryLoop(done); });
  std::thread reader2([&] { queryLoop(done); });
  std::thread deleter([&] {
    while (!done) {
      auto top = mgr->newest();
      if (top) mgr->deleteEntry(top->id);
      std::this_thread::yield();
    }
  });
  std::thread clearer([&] {
    for (int i = 0; i < 5 && !done; ++i) {
      mgr->clear();
      std::this_thread::yield();
    }
  });
  capturer.join();
  done = true;
  reader1.join();
  reader2.join();
  deleter.join();
  clearer.join();

  // Every image still listed has its file: no save swept a file between its write and its entry.
  for (const auto& e : mgr->getHistory()) {
    if (e.type == "image") {
      EXPECT_TRUE(looksLikePng(base64Decoded(e.content))) << e.id;
    }
  }
  EXPECT_EQ(make()->getHistory(), mgr->getHistory());
}

}  // namespace
}  // namespace tulvo::personal::test
