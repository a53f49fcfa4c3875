#pragma once
#include <mutex>
#include <string>
#include <vector>

#include "os/notifier.hpp"

namespace tulvo::os::fake {

/// Records every notification and beep.
class FakeNotifier final : public Notifier {
 public:
  struct Note {
    std::string title, body;
    bool operator==(const Note&) const = default;
  };
  Status notify(const std::string& title, const std::string& body) override;
  Status beep() override;

  std::vector<Note> notes() const;
  int beeps() const;
  /// Makes every call fail with this error while set (the call is still recorded).
  void setFailure(std::string error);

 private:
  mutable std::mutex mu_;
  std::vector<Note> notes_;
  int beeps_ = 0;
  std::string failure_;
};

}  // namespace tulvo::os::fake
