#pragma once
// The loopback HTTP shell ("serve" mode): the page and scripts call App's methods with
// POST /api/call and follow events on GET /api/events. Bound to 127.0.0.1 only; every request
// needs the per-run token; the Host header must name the loopback address and port and a
// foreign Origin is refused.
#include <chrono>
#include <functional>
#include <memory>
#include <string>

#include "app/app.hpp"

namespace tulvo {

struct ServeOptions {
  int port = 0;       // 0: a free port
  std::string token;  // empty: a random one
  // The desktop shell that serves its page through this one (and has started the app with
  // itself as the context); null: this shell starts the app.
  Shell* appShell = nullptr;
  // How long a client may take to send a request's head before its connection is dropped.
  std::chrono::milliseconds headTime{10000};
};

class HttpShell final : public Shell {
 public:
  HttpShell(App& app, ServeOptions opts);
  ~HttpShell() override;

  /// Binds the socket; answers the start address "http://127.0.0.1:<port>/?token=<token>".
  Result<std::string> bind();
  /// Serves until quit(). Calls `answering` once calls are answered (the listening socket is
  /// open and the loop starts), then starts the app's start-up steps beside the loop, unless a
  /// desktop shell did.
  void run(const std::function<void()>& answering = {});

  void showWindow() override {}
  void hideWindow() override {}
  void setAlwaysOnTop(bool) override {}
  void emitEvent(const std::string& name) override;
  void quit() override;

  int port() const;
  const std::string& token() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

/// 32 random bytes as 64 hex digits, from the secure random source.
std::string randomToken();

}  // namespace tulvo
