#pragma once
// One COM callback object for any WebView2 handler interface: IUnknown plus one Invoke(a, b),
// answering QueryInterface for IUnknown and the handler's own IID only. Invoke's arguments are
// borrowed (AddRef what is kept). No C++ exception leaves Invoke: the runtime's frames lie
// between it and any catch of ours, so one is caught there, logged and handed to the fault
// callback, and Invoke answers E_UNEXPECTED.
#include <windows.h>

#include <atomic>
#include <exception>
#include <functional>
#include <string>
#include <utility>

#include "core/logger.hpp"

namespace tulvo::wv2 {

template <class A, class B>
class Handler {
 public:
  using Fn = std::function<HRESULT(A, B)>;
  using Fault = std::function<void(const std::string& what)>;
  /// A new handler with one reference, owned by the caller (Release it after registering).
  static IUnknown* make(const GUID& iid, Fn fn, Fault onFault = {}) {
    return reinterpret_cast<IUnknown*>(new Handler(iid, std::move(fn), std::move(onFault)));
  }

 private:
  struct Vtbl {
    HRESULT(STDMETHODCALLTYPE* QueryInterface)(Handler*, REFIID, void**);
    ULONG(STDMETHODCALLTYPE* AddRef)(Handler*);
    ULONG(STDMETHODCALLTYPE* Release)(Handler*);
    HRESULT(STDMETHODCALLTYPE* Invoke)(Handler*, A, B);
  };
  Handler(const GUID& iid, Fn fn, Fault onFault)
      : iid_(iid), fn_(std::move(fn)), onFault_(std::move(onFault)) {}

  static HRESULT STDMETHODCALLTYPE queryInterface(Handler* self, REFIID riid, void** out) {
    if (!out) return E_POINTER;
    if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, self->iid_)) {
      *out = self;
      self->refs_.fetch_add(1);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  static ULONG STDMETHODCALLTYPE addRef(Handler* self) { return ULONG(++self->refs_); }
  static ULONG STDMETHODCALLTYPE release(Handler* self) {
    ULONG n = ULONG(--self->refs_);
    if (n == 0) delete self;
    return n;
  }
  static HRESULT STDMETHODCALLTYPE invoke(Handler* self, A a, B b) {
    std::string what;
    try {
      return self->fn_ ? self->fn_(a, b) : S_OK;
    } catch (const std::exception& e) {
      what = e.what();
    } catch (...) {
      what = "an unknown exception";
    }
    tulvo::writeLog(tulvo::kError, "shell: a WebView2 callback failed: %s", what.c_str());
    try {
      if (self->onFault_) self->onFault_("a callback failed: " + what);
    } catch (...) {}
    return E_UNEXPECTED;
  }
  static constexpr Vtbl kVtbl{&queryInterface, &addRef, &release, &invoke};

  const Vtbl* vtbl_ = &kVtbl;  // first: the object is its vtable pointer to COM
  std::atomic<long> refs_{1};
  GUID iid_;
  Fn fn_;
  Fault onFault_;
};

}  // namespace tulvo::wv2
