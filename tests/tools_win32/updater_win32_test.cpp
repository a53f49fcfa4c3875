// The self-update's download over WinHTTP, streamed into a private folder and checked, from a
// server of the test's own on 127.0.0.1; the hand-over is the hidden PowerShell script.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "core/fileutil.hpp"
#include "core/logger.hpp"
#include "online/updater.hpp"
#include "os/fake/fake_os.hpp"
#include "os/win32/win32_os.hpp"
#include "support/temp_home.hpp"
#include "support/win_loopback.hpp"

namespace tulvo::online {
namespace {

namespace fs = std::filesystem;

// Answers every request with `body` (or a bare status), one connection at a time, until closed.
class TinyServer {
 public:
  explicit TinyServer(std::string body, std::string extraHeaders = "")
      : body_(std::move(body)), extra_(std::move(extraHeaders)) {
    thread_ = std::thread([this] { serve(); });
  }
  ~TinyServer() {
    closesocket(listener_.s);
    listener_.s = INVALID_SOCKET;
    thread_.join();
  }
  std::string url() const {
    return "http://127.0.0.1:" + std::to_string(listener_.port) + "/tulvo.exe";
  }
  int requests() const { return requests_; }

 private:
  void serve() {
    for (;;) {
      SOCKET c = accept(listener_.s, nullptr, nullptr);
      if (c == INVALID_SOCKET) return;
      std::string req;
      char buf[4096];
      while (req.find("\r\n\r\n") == std::string::npos) {
        int n = recv(c, buf, sizeof buf, 0);
        if (n <= 0) break;
        req.append(buf, size_t(n));
      }
      ++requests_;
      std::string head = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body_.size()) +
                         "\r\n" + extra_ + "Connection: close\r\n\r\n";
      send(c, head.data(), int(head.size()), 0);
      // In uneven pieces, as a network delivers them.
      for (size_t at = 0; at < body_.size();) {
        size_t n = std::min<size_t>(body_.size() - at, 7919 + at % 4096);
        if (send(c, body_.data() + at, int(n), 0) <= 0) break;
        at += n;
      }
      shutdown(c, SD_SEND);
      closesocket(c);
    }
  }
  std::string body_, extra_;
  test::Listener listener_;
  std::atomic<int> requests_{0};
  std::thread thread_;
};

class UpdaterWin32 : public test::TempHomeTest {
 protected:
  void SetUp() override {
    exe = tempHome.home() / "app" / "tulvo.exe";
    fs::create_directories(exe.parent_path());
    fs::create_directories(tmp);
    ASSERT_TRUE(writeFile(exe, "old"));
  }
  void TearDown() override { closeLogger(); }
  Status apply(const std::string& url, const std::string& sha) {
    ApplyOptions o;
    o.exePath = exe.string();
    o.tempDir = tmp;
    o.method = ReplaceMethod::Script;
    o.pid = int(GetCurrentProcessId());
    return downloadAndApply(*http, spawn, nullptr, url, sha, o);
  }
  // The private download folders left in the temp folder.
  std::vector<fs::path> downloads() {
    std::vector<fs::path> out;
    for (auto& e : fs::directory_iterator(tmp)) out.push_back(e.path());
    return out;
  }
  fs::path exe, tmp = tempHome.home() / "tmp";
  std::shared_ptr<os::HttpClient> http = os::makeWinHttpClient();
  os::fake::FakeSpawn spawn;
};

TEST_F(UpdaterWin32, AVerifiedDownloadIsHandedToTheScriptByteForByte) {
  std::string body;
  for (int i = 0; body.size() < (3u << 20); ++i) body += "MZ block " + std::to_string(i) + '\n';
  TinyServer server(body);
  ASSERT_TRUE(apply(server.url(), sha256Hex(body)));

  auto left = downloads();
  ASSERT_EQ(left.size(), 1u);
  fs::path file = left[0] / "tulvo_update.exe";
  EXPECT_EQ(readFile(file).value_or(""), body);
  auto calls = spawn.calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].back(), updaterScript(file.string(), exe.string()));
  EXPECT_NE(calls[0].back().find("\\tulvo_update.exe"), std::string::npos) << "a Windows path";
  EXPECT_EQ(readFile(exe).value_or(""), "old") << "the script replaces it once this has ended";
}

TEST_F(UpdaterWin32, AWrongOrOversizedDownloadLeavesNothingAndRunsNothing) {
  std::string body(1 << 20, 'x');
  TinyServer server(body);
  auto wrong = apply(server.url(), sha256Hex("something else"));
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error(), "checksum mismatch");
  EXPECT_EQ(server.requests(), 1);

  ApplyOptions small;
  small.exePath = exe.string();
  small.tempDir = tmp;
  small.method = ReplaceMethod::Script;
  small.maxBytes = 1000;
  auto big = downloadAndApply(*http, spawn, nullptr, server.url(), sha256Hex(body), small);
  ASSERT_FALSE(big);

  EXPECT_TRUE(downloads().empty()) << "every download folder removed";
  EXPECT_TRUE(spawn.calls().empty());
  EXPECT_EQ(readFile(exe).value_or(""), "old");
}

}  // namespace
}  // namespace tulvo::online
