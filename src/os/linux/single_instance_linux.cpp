// One instance per machine: a listening abstract Unix socket named after the lock. Binding
// fails with EADDRINUSE while another process holds it, and the kernel frees the name when the
// holder ends, however it ends. The same socket carries one-line control messages.
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include "os/linux/linux_os.hpp"

namespace tulvo::os {

namespace {

// Makes a socket name serve as both lock and mailbox. acquire binds and listens on the name and
// hands the descriptor to a SocketLock, whose serve starts a thread that takes connections one at
// a time and passes each message on. send, in another process, must build the same address from
// the same name to connect. The lock is held from acquire until the SocketLock is destroyed,
// whether or not serve is called.
socklen_t abstractAddr(const std::string& name, sockaddr_un& addr) {
  std::memset(&addr, 0, sizeof addr);
  addr.sun_family = AF_UNIX;
  // The name is cut to fit sun_path: with Linux's 108 bytes, 106 remain, so longer names that
  // differ only after that are the same lock.
  std::string n = name.substr(0, sizeof(addr.sun_path) - 2);
  std::memcpy(addr.sun_path + 1, n.data(), n.size());  // leading NUL: abstract namespace
  // Abstract names have no terminator, so the length decides where the name ends. For "app" it is
  // 2 + 1 + 3 = 6; passing the whole structure would make the padding zeros part of the name.
  return socklen_t(offsetof(sockaddr_un, sun_path) + 1 + n.size());
}

class SocketLock final : public InstanceLock {
 public:
  explicit SocketLock(int fd) : fd_(fd) {}
  ~SocketLock() override {
    // The flag is set first, then shutdown wakes a blocked accept4. The descriptor is closed only
    // after the join, so the thread cannot touch a number that has since been reused. A message
    // being handled is waited for.
    stopping_ = true;
    ::shutdown(fd_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
  }
  void serve(std::function<void(const std::string&)> onMessage) override {
    // A second call is ignored and the first handler stays. Handlers run on this thread, so a slow
    // one holds up later messages.
    if (thread_.joinable()) return;
    thread_ = std::thread([this, onMessage = std::move(onMessage)] {
      while (!stopping_) {
        int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) {
          if (errno == EINTR) continue;
          return;
        }
        // Only the same user may steer this instance.
        ucred cred{};
        socklen_t cl = sizeof cred;
        if (getsockopt(c, SOL_SOCKET, SO_PEERCRED, &cred, &cl) != 0 || cred.uid != ::getuid()) {
          ::close(c);
          continue;
        }
        // The two seconds apply to each read, so a client that connects and stays silent does not
        // block the loop for good.
        timeval tv{2, 0};
        setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        std::string msg;
        char buf[256];
        while (msg.size() < 4096) {
          ssize_t n = ::read(c, buf, sizeof buf);
          if (n <= 0) break;
          msg.append(buf, size_t(n));
          if (msg.find('\n') != std::string::npos) break;
        }
        ::close(c);
        // Only the text before the first newline counts. If the peer closes or times out without
        // one, whatever arrived is delivered.
        if (auto nl = msg.find('\n'); nl != std::string::npos) msg.resize(nl);
        if (!msg.empty() && onMessage) onMessage(msg);
      }
    });
  }

 private:
  int fd_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;
};

class LinuxSingleInstance final : public SingleInstance {
 public:
  // There are three outcomes: a lock, a successful but null pointer when the name is already held,
  // and an error for anything else. Callers must test the pointer as well as the result.
  Result<std::unique_ptr<InstanceLock>> acquire(const std::string& name) override {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return fail(std::string("socket: ") + std::strerror(errno));
    sockaddr_un addr;
    socklen_t len = abstractAddr(name, addr);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0) {
      // Saved first because close may change errno.
      int e = errno;
      ::close(fd);
      if (e == EADDRINUSE) return std::unique_ptr<InstanceLock>();
      return fail(std::string("bind: ") + std::strerror(e));
    }
    if (::listen(fd, 8) != 0) {
      int e = errno;
      ::close(fd);
      return fail(std::string("listen: ") + std::strerror(e));
    }
    // From here clients can connect even before serve runs; they wait in the listen queue.
    return std::unique_ptr<InstanceLock>(std::make_unique<SocketLock>(fd));
  }

  Status send(const std::string& name, const std::string& message) override {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return fail(std::string("socket: ") + std::strerror(errno));
    sockaddr_un addr;
    socklen_t len = abstractAddr(name, addr);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), len) != 0) {
      int e = errno;
      ::close(fd);
      return fail(std::string("connect: ") + std::strerror(e));
    }
    // The newline ends the message for the receiver, so a message containing one is cut there.
    std::string line = message + "\n";
    bool good = ::write(fd, line.data(), line.size()) == ssize_t(line.size());
    ::close(fd);
    if (!good) return fail("send: write failed");
    // Success means the bytes were handed to the socket, not that the other instance acted on
    // them.
    return ok();
  }
};

}  // namespace

std::shared_ptr<SingleInstance> makeLinuxSingleInstance() {
  return std::make_shared<LinuxSingleInstance>();
}

}  // namespace tulvo::os
