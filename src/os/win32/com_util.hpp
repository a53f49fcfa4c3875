#pragma once
// Small COM helpers of the Windows capabilities: an apartment for the calling thread and an
// owning interface pointer.
#include <string>
#include <utility>

namespace tulvo::os {

/// Joins the calling thread to the multi-threaded apartment for this scope. A thread already in
/// an apartment of the other kind keeps it (COM calls still work there).
class ComScope {
 public:
  ComScope();
  ~ComScope();
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;

 private:
  bool joined_ = false;
};

/// Owns one reference of an interface pointer.
template <class T>
class ComRef {
 public:
  ComRef() = default;
  explicit ComRef(T* p) : p_(p) {}
  ~ComRef() { reset(); }
  ComRef(ComRef&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  ComRef& operator=(ComRef&& o) noexcept {
    if (this != &o) {
      reset();
      p_ = std::exchange(o.p_, nullptr);
    }
    return *this;
  }
  ComRef(const ComRef&) = delete;
  ComRef& operator=(const ComRef&) = delete;

  T* get() const { return p_; }
  T* operator->() const { return p_; }
  explicit operator bool() const { return p_ != nullptr; }
  /// The slot a call fills; any pointer held before is released first.
  T** put() {
    reset();
    return &p_;
  }
  void** putVoid() { return reinterpret_cast<void**>(put()); }
  void reset() {
    if (p_) p_->Release();
    p_ = nullptr;
  }

 private:
  T* p_ = nullptr;
};

/// "<what>: <system message> (0x8007xxxx)" for an HRESULT.
std::string hresultError(const std::string& what, long hr);

}  // namespace tulvo::os
