// Without a desktop session attached the clipboard is not reachable from here: every call answers
// a clear error and the change counter stands still, so the history simply records nothing.
#include "os/linux/linux_os.hpp"

namespace tulvo::os {

namespace {

class UnavailableClipboard final : public Clipboard {
 public:
  uint64_t sequence() override { return 0; }
  bool available(ClipFormat) override { return false; }
  Result<std::string> readText() override { return fail(kClipboardUnavailable); }
  Result<std::vector<std::string>> readFiles() override { return fail(kClipboardUnavailable); }
  Result<std::string> readImageData(ClipFormat) override { return fail(kClipboardUnavailable); }
  Status writeText(const std::string&) override { return fail(kClipboardUnavailable); }
  Status writeFiles(const std::vector<std::string>&) override { return fail(kClipboardUnavailable); }
  Status writePng(const std::string&) override { return fail(kClipboardUnavailable); }
};

}  // namespace

std::shared_ptr<Clipboard> makeLinuxClipboard() { return std::make_shared<UnavailableClipboard>(); }

}  // namespace tulvo::os
