/*
 * Serves HTTP on a loopback port chosen by the system. The constructor binds it, so url() is valid
 * before start() launches the serving thread; the destructor stops the server before joining that
 * thread.
 */
#include "support/fake_service.hpp"

#include <chrono>
#include <stdexcept>

namespace tulvo::test {

FakeService::FakeService() {
  port_ = server_.bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("fake service: cannot bind");
}

FakeService::~FakeService() {
  server_.stop();
  if (thread_.joinable()) thread_.join();
}

std::string FakeService::url() const { return "http://127.0.0.1:" + std::to_string(port_); }

void FakeService::start() {
  thread_ = std::thread([this] { server_.listen_after_bind(); });
  while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace tulvo::test
