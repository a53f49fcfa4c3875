#pragma once
// A streaming model provider on 127.0.0.1: a raw socket server that answers every request with
// the pieces a test scripted, each written by its own send(), so a line or a UTF-8 sequence can
// be cut where the test says. A piece kHold stalls the stream until release() (or the server's
// end); after the last piece the connection closes.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tulvo::test {

class FakeSse {
 public:
  static inline const std::string kHold = "\x01hold";

  FakeSse() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    int one = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    ::listen(fd_, 8);
    thread_ = std::thread([this] { serve(); });
  }
  ~FakeSse() {
    stop_ = true;
    release();
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

  /// The answer to every later request: a status line's code, a content type, then the pieces.
  void script(std::vector<std::string> pieces, int status = 200,
              std::string type = "text/event-stream") {
    std::lock_guard lk(mu_);
    pieces_ = std::move(pieces);
    status_ = status;
    type_ = std::move(type);
  }
  /// Lets a held stream go on.
  void release() {
    std::lock_guard lk(mu_);
    released_ = true;
    cv_.notify_all();
  }
  /// The request line and the body of the last request.
  std::string requestLine() {
    std::lock_guard lk(mu_);
    return line_;
  }
  std::string requestBody() {
    std::lock_guard lk(mu_);
    return body_;
  }

 private:
  void serve() {
    while (!stop_) {
      int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      int one = 1;
      setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      answer(c);
      ::close(c);
    }
  }
  void answer(int c) {
    std::string in;
    char buf[65536];
    size_t head = std::string::npos;
    while ((head = in.find("\r\n\r\n")) == std::string::npos) {
      ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) return;
      in.append(buf, size_t(n));
    }
    size_t want = 0;
    if (auto p = in.find("Content-Length: "); p != std::string::npos && p < head)
      want = std::stoul(in.substr(p + 16));
    while (in.size() < head + 4 + want) {
      ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) return;
      in.append(buf, size_t(n));
    }
    std::vector<std::string> pieces;
    int status;
    std::string type;
    {
      std::lock_guard lk(mu_);
      line_ = in.substr(0, in.find("\r\n"));
      body_ = in.substr(head + 4, want);
      pieces = pieces_;
      status = status_;
      type = type_;
      released_ = false;
    }
    std::string h = "HTTP/1.1 " + std::to_string(status) + " X\r\nContent-Type: " + type +
                    "\r\nConnection: close\r\n\r\n";
    if (!sendAll(c, h)) return;
    for (const auto& p : pieces) {
      if (p == kHold) {
        std::unique_lock lk(mu_);
        cv_.wait(lk, [this] { return released_ || stop_.load(); });
        continue;
      }
      if (!sendAll(c, p)) return;
    }
  }
  static bool sendAll(int c, const std::string& s) {
    size_t at = 0;
    while (at < s.size()) {
      ssize_t n = ::send(c, s.data() + at, s.size() - at, MSG_NOSIGNAL);
      if (n <= 0) return false;
      at += size_t(n);
    }
    return true;
  }

  int fd_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::mutex mu_;
  std::condition_variable cv_;
  bool released_ = false;
  std::vector<std::string> pieces_;
  int status_ = 200;
  std::string type_;
  std::string line_, body_;
  std::thread thread_;
};

}  // namespace tulvo::test
