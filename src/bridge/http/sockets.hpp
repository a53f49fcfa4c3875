#pragma once
// The socket calls the page server makes, for Winsock and for POSIX sockets (internal to
// src/bridge/http).
#ifdef _WIN32
#include <winsock2.h>
#include <ws2tcpip.h>
#else
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <cerrno>
#include <cstdint>
#include <string>

namespace tulvo::serve_detail {

#ifdef _WIN32
using socket_t = SOCKET;
constexpr socket_t kNoSocket = INVALID_SOCKET;
inline void closeSocket(socket_t s) { closesocket(s); }
inline int pollSockets(pollfd* fds, size_t n, int ms) { return WSAPoll(fds, ULONG(n), ms); }
inline bool wouldBlock() {
  int e = WSAGetLastError();
  return e == WSAEWOULDBLOCK || e == WSAEINTR;
}
inline bool setNonBlocking(socket_t s) {
  u_long on = 1;
  return ioctlsocket(s, FIONBIO, &on) == 0;
}
struct NetInit {
  NetInit() {
    WSADATA d;
    WSAStartup(MAKEWORD(2, 2), &d);
  }
};
constexpr int kSendFlags = 0;
#else
using socket_t = int;
constexpr socket_t kNoSocket = -1;
inline void closeSocket(socket_t s) { ::close(s); }
inline int pollSockets(pollfd* fds, size_t n, int ms) { return ::poll(fds, nfds_t(n), ms); }
inline bool wouldBlock() { return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR; }
inline bool setNonBlocking(socket_t s) {
  int fl = fcntl(s, F_GETFL, 0);
  return fl >= 0 && fcntl(s, F_SETFL, fl | O_NONBLOCK) == 0;
}
struct NetInit {};
constexpr int kSendFlags = MSG_NOSIGNAL;
#endif

inline sockaddr_in loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

inline int boundPort(socket_t s) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  if (getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) return 0;
  return ntohs(a.sin_port);
}

// Sends out[pos..] as far as the socket takes it without waiting; false when the connection is
// gone.
inline bool sendSome(socket_t fd, const std::string& out, size_t& pos) {
  while (pos < out.size()) {
    auto n = ::send(fd, out.data() + pos, int(out.size() - pos), kSendFlags);
    if (n <= 0) return n < 0 && wouldBlock();
    pos += size_t(n);
  }
  return true;
}

}  // namespace tulvo::serve_detail
