#pragma once
// Windows tests' own sockets and stand-in programs: a listener on 127.0.0.1, and a folder of
// recording stand-ins put first on PATH for one test.
// clang-format off: Windows headers must come in this order.
#include <winsock2.h>
#include <ws2tcpip.h>
#include <windows.h>
// clang-format on

#include <cstdint>
#include <filesystem>
#include <string>

namespace tulvo::test {

// A listening IPv4 socket on 127.0.0.1 with a port the system picked.
struct Listener {
  SOCKET s = INVALID_SOCKET;
  uint16_t port = 0;
  Listener() {
    WSADATA d;
    WSAStartup(MAKEWORD(2, 2), &d);
    s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    listen(s, 4);
    int len = sizeof a;
    getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
  }
  ~Listener() { closesocket(s); }
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;
};

// `folder` first on PATH and `logVar` naming `log`, both undone at the end.
class StandInsFirst {
 public:
  StandInsFirst(const std::wstring& folder, const wchar_t* logVar, const std::filesystem::path& log)
      : logVar_(logVar) {
    SetEnvironmentVariableW(logVar_, log.wstring().c_str());
    oldPath_.resize(32768);
    oldPath_.resize(GetEnvironmentVariableW(L"PATH", oldPath_.data(), DWORD(oldPath_.size())));
    SetEnvironmentVariableW(L"PATH", (folder + L";" + oldPath_).c_str());
  }
  ~StandInsFirst() {
    SetEnvironmentVariableW(L"PATH", oldPath_.c_str());
    SetEnvironmentVariableW(logVar_, nullptr);
  }
  StandInsFirst(const StandInsFirst&) = delete;
  StandInsFirst& operator=(const StandInsFirst&) = delete;

 private:
  const wchar_t* logVar_;
  std::wstring oldPath_;
};

}  // namespace tulvo::test
