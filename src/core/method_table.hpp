#pragma once
// The page's whole interface: methods by exact name, arguments by position as a JSON array,
// results as JSON or an error text. Every shell (HTTP, web view) dispatches through this.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <type_traits>
#include <vector>

#include "core/item.hpp"
#include "core/json.hpp"
#include "core/record.hpp"
#include "core/result.hpp"

namespace tulvo {

/// Converts one page argument to C++; specialise for records the page sends.
template <class T, class = void>
struct ArgCodec;

template <>
struct ArgCodec<std::string> {
  static Result<std::string> from(const json& j) {
    if (!j.is_string()) return fail("expected a string");
    return j.get<std::string>();
  }
};
template <>
struct ArgCodec<bool> {
  static Result<bool> from(const json& j) {
    if (!j.is_boolean()) return fail("expected a boolean");
    return j.get<bool>();
  }
};
template <class T>
struct ArgCodec<T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>>> {
  static Result<T> from(const json& j) {
    double d;
    if (j.is_number_integer()) {
      if (j.is_number_unsigned()) {
        auto u = j.get<uint64_t>();
        if (u > uint64_t(std::numeric_limits<T>::max())) return fail("number out of range");
        return T(u);
      }
      auto i = j.get<int64_t>();
      if (i < int64_t(std::numeric_limits<T>::min()) || i > int64_t(std::numeric_limits<T>::max()))
        return fail("number out of range");
      return T(i);
    }
    if (!j.is_number_float()) return fail("expected an integer");
    d = j.get<double>();
    if (d != d || d < double(std::numeric_limits<T>::min()) ||
        d > double(std::numeric_limits<T>::max()) || double(int64_t(d)) != d)
      return fail("expected an integer");
    return T(int64_t(d));
  }
};
template <>
struct ArgCodec<double> {
  static Result<double> from(const json& j) {
    if (!j.is_number()) return fail("expected a number");
    return j.get<double>();
  }
};
template <>
struct ArgCodec<Item> {
  static Result<Item> from(const json& j) {
    auto item = itemFromJson(j);
    // The page always sends the whole item; an object without its keys is some other value.
    for (const char* k : {"name", "desc", "path", "icon", "category"})
      if (item && !j.contains(k)) return fail(std::string("item: missing \"") + k + "\"");
    return item;
  }
};

class MethodTable {
 public:
  using Handler = std::function<Result<json>(const json& args)>;
  struct Method {
    std::string name;
    std::vector<std::string> argNames;
    std::vector<std::string> argTypes;  // TypeScript
    size_t required = 0;                // the arguments after these may be left out or null
    std::string resultType;             // TypeScript
    Handler handler;
  };

  /// Registers obj->fn under `name`; argNames documents the positional arguments. A name ending
  /// in "?" marks that argument and every later one optional: left out or null, it is the
  /// type's empty value (the page's older callers keep working when an argument is added).
  template <class C, class R, class... A>
  void add(const std::string& name, std::vector<std::string> argNames, C* obj, R (C::*fn)(A...)) {
    addImpl<R, std::decay_t<A>...>(name, std::move(argNames), [obj, fn](std::decay_t<A>... a) -> R {
      return (obj->*fn)(a...);
    });
  }
  template <class C, class R, class... A>
  void add(const std::string& name, std::vector<std::string> argNames, C* obj,
           R (C::*fn)(A...) const) {
    addImpl<R, std::decay_t<A>...>(name, std::move(argNames), [obj, fn](std::decay_t<A>... a) -> R {
      return (obj->*fn)(a...);
    });
  }

  /// Calls a method. Unknown names, wrong arity and wrong argument types answer an error; a
  /// method that throws answers its message. Thread-safe once registration is over.
  Result<json> call(const std::string& name, const json& args) const;

  const std::vector<Method>& methods() const { return methods_; }
  /// The page's TypeScript call wrappers, one exported function per method.
  std::string generateTypeScript() const;
  /// The interfaces of every record the methods take or answer, by name.
  std::string generateTypeScriptTypes() const;

 private:
  template <class R, class... A, class F>
  void addImpl(const std::string& name, std::vector<std::string> argNames, F f) {
    Method m;
    m.name = name;
    m.argNames = std::move(argNames);
    m.argNames.resize(sizeof...(A));
    m.required = m.argNames.size();
    for (size_t i = 0; i < m.argNames.size(); ++i)
      if (m.argNames[i].ends_with('?')) {
        m.required = std::min(m.required, i);
        m.argNames[i].pop_back();
      }
    (m.argTypes.push_back(TsType<A>::name(records_)), ...);
    m.resultType = TsType<R>::name(records_);
    m.handler = [f, name, required = m.required](const json& args) -> Result<json> {
      return invoke<R, A...>(f, args, required, std::index_sequence_for<A...>{});
    };
    index_[name] = methods_.size();
    methods_.push_back(std::move(m));
  }

  template <class R, class... A, class F, size_t... I>
  static Result<json> invoke(F& f, const json& args, size_t required, std::index_sequence<I...>) {
    [[maybe_unused]] auto arg = [&]<class T>(size_t i, std::type_identity<T>) -> Result<T> {
      if (i >= required && (i >= args.size() || args[i].is_null())) return T{};
      return ArgCodec<T>::from(args[i]);
    };
    std::tuple<Result<A>...> parsed{arg(I, std::type_identity<A>{})...};
    std::string err;
    size_t bad = 0;
    (void)((std::get<I>(parsed) ? true : (err = std::get<I>(parsed).error(), bad = I, false)) &&
           ...);
    if (!err.empty()) return fail("argument " + std::to_string(bad + 1) + ": " + err);
    if constexpr (std::is_void_v<R>) {
      f(std::move(*std::get<I>(parsed))...);
      return json(nullptr);
    } else {
      R r = f(std::move(*std::get<I>(parsed))...);
      return toJsonResult(std::move(r));
    }
  }

  static Result<json> toJsonResult(Status r) {
    if (!r) return fail(r.error());
    return json(nullptr);
  }
  template <class T>
  static Result<json> toJsonResult(Result<T> r) {
    if (!r) return fail(r.error());
    return toJsonValue(*r);
  }
  template <class T>
  static Result<json> toJsonResult(T v) {
    return toJsonValue(v);
  }

  std::vector<Method> methods_;
  TsRecords records_;
  std::map<std::string, size_t> index_;
};

}  // namespace tulvo
