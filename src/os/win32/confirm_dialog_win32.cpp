// The confirmation question: MessageBoxW without an owner, title "Tulvo", OK/Cancel with the
// exclamation icon (style 49).
#include <windows.h>

#include "os/win32/win32_os.hpp"

namespace tulvo::os {
namespace {

class MessageBoxConfirm final : public ConfirmDialog {
 public:
  bool confirm(const std::string& message) override {
    return MessageBoxW(nullptr, widen(message).c_str(), L"Tulvo",
                       MB_OKCANCEL | MB_ICONEXCLAMATION) == IDOK;
  }
};

}  // namespace

std::shared_ptr<ConfirmDialog> makeMessageBoxConfirm() {
  return std::make_shared<MessageBoxConfirm>();
}

}  // namespace tulvo::os
