#pragma once
// The makers' service and the model providers, faked on 127.0.0.1: every path answers what the
// test set for it (status, body, an optional delay) and every request is recorded.
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/fake_service.hpp"

namespace tulvo::test {

class FakeProduct {
 public:
  struct Answer {
    int status = 200;
    std::string body;
    std::chrono::milliseconds delay{0};  // cut short when the fake goes away
    std::string location;  // sent as the Location header when set
  };
  struct Seen {
    std::string method, path, body, authorization;
    std::multimap<std::string, std::string> params;
  };

  /// A delay that outlasts any client's time limit: the answer comes only as the fake goes away.
  static constexpr std::chrono::milliseconds kSilent = std::chrono::minutes(10);

  FakeProduct() {
    auto handle = [this](const httplib::Request& req, httplib::Response& res) {
      Answer a{404, R"({"error":"not found"})"};
      {
        std::lock_guard lk(mu_);
        seen_.push_back({req.method,
                         req.path,
                         req.body,
                         req.get_header_value("Authorization"),
                         {req.params.begin(), req.params.end()}});
        auto it = answers_.find(req.method + " " + req.path);
        if (it != answers_.end() && !it->second.empty()) {
          a = it->second.front();
          if (it->second.size() > 1) it->second.erase(it->second.begin());
        }
      }
      if (a.delay.count() > 0) {
        std::unique_lock lk(mu_);
        closingCv_.wait_for(lk, a.delay, [this] { return closing_; });
      }
      res.status = a.status;
      if (!a.location.empty()) res.set_header("Location", a.location);
      res.set_content(a.body, "application/json");
    };
    svc_.server().Get(".*", handle);
    svc_.server().Post(".*", handle);
    svc_.start();
  }
  ~FakeProduct() {
    {
      std::lock_guard lk(mu_);
      closing_ = true;
    }
    closingCv_.notify_all();
  }
  FakeProduct(const FakeProduct&) = delete;
  FakeProduct& operator=(const FakeProduct&) = delete;

  std::string url() const { return svc_.url(); }

  /// Answers `method path` (for example "POST /api/ai") with these, one per request in order;
  /// the last one repeats.
  void on(const std::string& route, std::vector<Answer> answers) {
    std::lock_guard lk(mu_);
    answers_[route] = std::move(answers);
  }
  void on(const std::string& route, int status, std::string body) {
    on(route, std::vector<Answer>{{status, std::move(body)}});
  }

  std::vector<Seen> seen(const std::string& path = "") const {
    std::lock_guard lk(mu_);
    std::vector<Seen> out;
    for (const auto& s : seen_)
      if (path.empty() || s.path == path) out.push_back(s);
    return out;
  }

 private:
  mutable std::mutex mu_;
  std::map<std::string, std::vector<Answer>> answers_;
  std::vector<Seen> seen_;
  std::condition_variable closingCv_;
  bool closing_ = false;  // under mu_
  FakeService svc_;  // last: stopped first, while the rest still stands
};

}  // namespace tulvo::test

#include "core/strutil.hpp"

namespace tulvo::test {

/// An unsigned JWT ("header.payload.sig") whose payload is `payloadJson`, URL-safe base64 without
/// padding as services issue them.
inline std::string makeJwt(const std::string& payloadJson) {
  auto b64url = [](const std::string& s) {
    std::string b = base64Encode(s);
    while (!b.empty() && b.back() == '=') b.pop_back();
    for (char& c : b) c = c == '+' ? '-' : c == '/' ? '_' : c;
    return b;
  };
  return b64url(R"({"alg":"HS256","typ":"JWT"})") + "." + b64url(payloadJson) + ".c2ln";
}

}  // namespace tulvo::test
