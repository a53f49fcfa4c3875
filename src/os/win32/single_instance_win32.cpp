// One instance per machine: a named mutex (CreateMutexW, ERROR_ALREADY_EXISTS when another
// process made it; Windows drops it when its last holder ends, however it ends). Control
// messages go to a message-only window of the holder as WM_COPYDATA.
#include <windows.h>

#include <atomic>
#include <thread>

#include "os/win32/win32_os.hpp"

namespace tulvo::os {
namespace {

constexpr wchar_t kControlClass[] = L"TulvoControlWindow";
// Receiver and sender both use this value: send() stores it in dwData, and wndProc refuses any
// WM_COPYDATA that carries another.
constexpr ULONG_PTR kControlTag = 0x54554C56;  // "TULV": marks our messages among WM_COPYDATA

// The window title carries the lock name, so a sender finds the holder of that lock only.
std::wstring controlTitle(const std::string& name) { return widen(name); }

// Owns the mutex handle, and so the lock, for as long as the object lives. Messages are optional:
// until serve() runs there is no thread and no window, and send() from another process finds
// nobody.
class MutexLock final : public InstanceLock {
 public:
  MutexLock(HANDLE mutex, std::string name) : mutex_(mutex), name_(std::move(name)) {}
  // The window thread uses this object through a raw pointer, so it must end before the members
  // go. WM_CLOSE is posted because only the thread that created a window may destroy it; the mutex
  // is released last.
  ~MutexLock() override {
    if (thread_.joinable()) {
      HWND w = hwnd_.load();
      if (w) PostMessageW(w, WM_CLOSE, 0, 0);
      thread_.join();
    }
    CloseHandle(mutex_);
  }

  // A second call returns at once and keeps the first handler. The handler runs on the window
  // thread, so it must not destroy this lock, which would make the thread join itself.
  void serve(std::function<void(const std::string&)> onMessage) override {
    if (thread_.joinable()) return;
    onMessage_ = std::move(onMessage);
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    thread_ = std::thread([this, ready] { loop(ready); });
    WaitForSingleObject(ready, 5000);  // the window exists before a second start can look
    CloseHandle(ready);
  }

 private:
  static LRESULT CALLBACK wndProc(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    // Null until loop() stores the pointer, so messages sent during window creation fall through
    // to DefWindowProcW.
    auto* self = reinterpret_cast<MutexLock*>(GetWindowLongPtrW(h, GWLP_USERDATA));
    if (msg == WM_COPYDATA && self) {
      auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lp);
      if (cds && cds->dwData == kControlTag && cds->cbData <= 4096) {
        std::string text(static_cast<const char*>(cds->lpData), cds->cbData);
        // Only the first line counts: "show\n" gives "show". A bare "\n" leaves nothing, so the
        // handler is skipped but the sender still gets TRUE.
        if (auto nl = text.find('\n'); nl != std::string::npos) text.resize(nl);
        if (!text.empty() && self->onMessage_) self->onMessage_(text);
        return TRUE;
      }
      return FALSE;
    }
    if (msg == WM_CLOSE) {
      DestroyWindow(h);
      return 0;
    }
    if (msg == WM_DESTROY) {
      PostQuitMessage(0);
      return 0;
    }
    (void)wp;
    return DefWindowProcW(h, msg, wp, lp);
  }

  void loop(HANDLE ready) {
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = wndProc;
    wc.hInstance = GetModuleHandleW(nullptr);
    wc.lpszClassName = kControlClass;
    RegisterClassExW(&wc);  // fails harmlessly when already registered
    HWND h = CreateWindowExW(0, kControlClass, controlTitle(name_).c_str(), 0, 0, 0, 0, 0,
                             HWND_MESSAGE, nullptr, wc.hInstance, nullptr);
    if (h) SetWindowLongPtrW(h, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    hwnd_ = h;
    // Signalled even when creation failed, so serve() does not sit out its full wait.
    SetEvent(ready);
    if (!h) return;
    MSG m;
    while (GetMessageW(&m, nullptr, 0, 0) > 0) {
      TranslateMessage(&m);
      DispatchMessageW(&m);
    }
    hwnd_ = nullptr;
  }

  HANDLE mutex_;
  std::string name_;
  std::function<void(const std::string&)> onMessage_;
  std::atomic<HWND> hwnd_{nullptr};
  std::thread thread_;
};

class Win32SingleInstance final : public SingleInstance {
 public:
  Result<std::unique_ptr<InstanceLock>> acquire(const std::string& name) override {
    // FALSE: nobody owns the mutex; its mere existence is the lock, so no thread has to release
    // it.
    HANDLE m = CreateMutexW(nullptr, FALSE, widen(name).c_str());
    DWORD err = GetLastError();
    if (!m) return fail(win32Error("CreateMutexW", err));
    if (err == ERROR_ALREADY_EXISTS) {
      CloseHandle(m);
      // Held elsewhere is a success with a null pointer, distinct from an error; callers must
      // check both.
      return std::unique_ptr<InstanceLock>();
    }
    return std::unique_ptr<InstanceLock>(std::make_unique<MutexLock>(m, name));
  }

  Status send(const std::string& name, const std::string& message) override {
    HWND h = FindWindowExW(HWND_MESSAGE, nullptr, kControlClass, controlTitle(name).c_str());
    if (!h) return fail("no running instance answers control messages");
    std::string line = message + "\n";
    // The size includes the added newline, so the receiver's limit of 4096 leaves 4095 bytes for
    // the message.
    COPYDATASTRUCT cds{kControlTag, DWORD(line.size()), line.data()};
    DWORD_PTR res = 0;
    // Blocks until the holder's handler returns, so a handler that takes over two seconds makes
    // this fail although the message may have arrived.
    if (!SendMessageTimeoutW(h, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds),
                             SMTO_ABORTIFHUNG | SMTO_BLOCK, 2000, &res))
      return fail(win32Error("WM_COPYDATA", GetLastError()));
    if (!res) return fail("the running instance refused the message");
    return ok();
  }
};

}  // namespace

std::shared_ptr<SingleInstance> makeWin32SingleInstance() {
  return std::make_shared<Win32SingleInstance>();
}

}  // namespace tulvo::os
