/*
 * Runs the process-wide logger on a temporary home folder with a hand-driven clock, then reads
 * tulvo.log back as text to check what was written. Tests open the logger with initLogger, write
 * through writeLog, logPerf or measureTime, and leave the final close to the fixture.
 */
#include "core/logger.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <regex>

#include "core/clock.hpp"
#include "core/fileutil.hpp"
#include "core/version.hpp"
#include "support/temp_home.hpp"

namespace tulvo {
namespace {

namespace fs = std::filesystem;

class LoggerTest : public test::TempHomeTest {
 protected:
  fs::path dir = tempHome.dataDir();
  FakeClock clock;
  // Runs before the members are destroyed, so the logger lets go of clock while it still exists.
  // Some tests have closed the logger by then, so a second close must do nothing.
  void TearDown() override { closeLogger(); }
  std::string log() { return readFile(dir / "tulvo.log").value_or(""); }
};

TEST_F(LoggerTest, LinesHaveTimestampLevelAndMessage) {
  initLogger(dir, clock);
  writeLog(kInfo, "Scanned %d apps", 42);
  writeLog(kError, "reindex: %s", "boom");
  std::string text = log();
  std::regex line(R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}\] INFO: Scanned 42 apps\n)");
  EXPECT_TRUE(std::regex_search(text, line)) << text;
  EXPECT_NE(text.find(std::string("] INFO: === Tulvo started (v") + kVersion + ") ===\n"),
            std::string::npos);
  EXPECT_NE(text.find("] ERROR: reindex: boom\n"), std::string::npos);
}

TEST_F(LoggerTest, PerfLinesRoundToTheMillisecond) {
  initLogger(dir, clock);
  // 1500 us lies halfway and rounds up to 2ms; 400 us rounds down to zero, which prints as 0s and
  // not 0ms.
  logPerf("search:calc", std::chrono::microseconds(1500));
  logPerf("search:x", std::chrono::microseconds(400));
  auto stop = measureTime("app-scan");
  clock.advance(std::chrono::milliseconds(1234));
  stop();
  std::string text = log();
  EXPECT_NE(text.find("PERF: search:calc took 2ms\n"), std::string::npos);
  EXPECT_NE(text.find("PERF: search:x took 0s\n"), std::string::npos);
  EXPECT_NE(text.find("PERF: app-scan took 1.234s\n"), std::string::npos);
}

// A test's clock lives as long as its test: once the logger is closed it is never read again,
// not even by a measurement started while it was in use.
TEST_F(LoggerTest, AClosedLoggerForgetsItsClock) {
  std::function<void()> stop;
  {
    // On the heap, so the clock is destroyed at the end of this block while stop, which was
    // started under it, lives on.
    auto gone = std::make_unique<FakeClock>();
    initLogger(dir, *gone);
    stop = measureTime("before");
    closeLogger();
  }
  FakeClock next;
  initLogger(dir, next);
  // Must neither read the destroyed clock nor write to the log that has been opened since.
  stop();
  auto after = measureTime("after");
  next.advance(std::chrono::milliseconds(7));
  after();
  EXPECT_EQ(log().find("before took"), std::string::npos);
  EXPECT_NE(log().find("PERF: after took 7ms\n"), std::string::npos);
  closeLogger();
  measureTime("closed")();  // the system clock again
}

TEST_F(LoggerTest, RotatesAbove2MiBAtStart) {
  ASSERT_TRUE(writeFile(dir / "tulvo.log", std::string(3'000'000, 'x')));
  initLogger(dir, clock);
  EXPECT_EQ(fs::file_size(dir / "tulvo.log.old"), 3'000'000u);
  // rfind at position 0 is a starts-with test: the log now begins with a timestamp and not the x
  // filler, so the old content was moved away.
  EXPECT_EQ(log().rfind("[", 0), 0u);
  EXPECT_NE(log().find("=== Tulvo started"), std::string::npos);
}

TEST_F(LoggerTest, UnwritableFolderTurnsLoggingOff) {
  // A data folder that cannot hold files (here: it is itself a file, which stops root too).
  fs::path notADir = dir / "blocked";
  ASSERT_TRUE(writeFile(notADir, "x"));
  initLogger(notADir, clock);
  writeLog(kInfo, "dropped");
  logPerf("search:x", std::chrono::milliseconds(1));
  closeLogger();
  EXPECT_EQ(*readFile(notADir), "x");
  EXPECT_FALSE(fs::exists(dir / "tulvo.log"));
}

TEST_F(LoggerTest, ConcurrentWritersNeverInterleave) {
  initLogger(dir, clock);
  std::vector<std::thread> th;
  for (int t = 0; t < 8; ++t)
    th.emplace_back([t] {
      for (int i = 0; i < 200; ++i)
        writeLog(kInfo, "w%d %s", t, std::string(100, char('a' + t)).c_str());
    });
  for (auto& x : th) x.join();
  closeLogger();
  std::string text = log();
  size_t lines = 0;
  // The back-reference \2{99} demands one letter 100 times over, so a line mixing the text of two
  // writers fails. The second alternative accepts the start and close banners.
  std::regex good(R"(^\[[^\]]+\] INFO: (w\d ([a-h])\2{99}|=== .* ===)$)");
  for (auto& l : [&] {
         std::vector<std::string> v;
         size_t p = 0, q;
         while ((q = text.find('\n', p)) != std::string::npos)
           v.push_back(text.substr(p, q - p)), p = q + 1;
         return v;
       }()) {
    ++lines;
    EXPECT_TRUE(std::regex_match(l, good)) << l;
  }
  // 8 writers with 200 lines each give 1600, plus the two banner lines.
  EXPECT_EQ(lines, 8u * 200u + 2u);
}

}  // namespace
}  // namespace tulvo
