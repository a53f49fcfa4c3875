#pragma once
// A real HTTP server on 127.0.0.1 standing in for a web service. Register handlers, then point
// the setting's base address at url().
#include <httplib.h>

#include <string>
#include <thread>

namespace tulvo::test {

class FakeService {
 public:
  FakeService();
  ~FakeService();
  /// "http://127.0.0.1:<port>"
  std::string url() const;
  httplib::Server& server() { return server_; }
  /// Starts serving (call after registering handlers).
  void start();

 private:
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
};

}  // namespace tulvo::test
