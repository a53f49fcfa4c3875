#pragma once
// Records the page receives. One field table beside each struct gives both its JSON (keys in
// table order) and its TypeScript interface, so the two cannot drift apart. The table is a
// function found by argument-dependent lookup, so it sits in the record's own namespace:
//
//   constexpr auto recordDef(const Note*) {
//     return record<Note>("Note", field("id", &Note::id), field("pinned", &Note::pinned));
//   }
//   inline void to_json(json& j, const Note& n) { j = recordToJson(n); }
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>
#include <variant>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"

namespace tulvo {

/// How a field appears when its value is empty ("", 0, false, an empty list).
enum class Presence { always, omitEmpty, nullWhenEmpty };

template <class S, class M>
struct Field {
  const char* key;
  M S::* member;
  Presence presence = Presence::always;
};

template <class S, class M>
constexpr Field<S, M> field(const char* key, M S::* member, Presence p = Presence::always) {
  return {key, member, p};
}

template <class T, class... F>
struct RecordShape {
  const char* name;  // the TypeScript interface's name
  std::tuple<F...> fields;
};

template <class T, class... F>
constexpr RecordShape<T, F...> record(const char* name, F... fields) {
  return {name, {fields...}};
}

template <class T>
concept Record = requires(const T* p) { recordDef(p); };

template <Record T>
constexpr auto recordShape() {
  return recordDef(static_cast<const T*>(nullptr));
}

template <class T>
bool isEmptyValue(const T& v) {
  if constexpr (std::is_same_v<T, bool>) return !v;
  else if constexpr (std::is_arithmetic_v<T>) return v == T{};
  else if constexpr (requires { v.empty(); }) return v.empty();
  else return false;
}

template <class T>
json toJsonValue(const T& v);

template <Record T>
json recordToJson(const T& v) {
  json j = json::object();
  std::apply(
      [&](const auto&... f) {
        auto put = [&](const auto& fd) {
          const auto& value = v.*(fd.member);
          const bool empty = fd.presence != Presence::always && isEmptyValue(value);
          if (empty && fd.presence == Presence::omitEmpty) return;
          j[fd.key] = empty ? json(nullptr) : toJsonValue(value);
        };
        (put(f), ...);
      },
      recordShape<T>().fields);
  return j;
}

template <class T>
inline constexpr bool isOptional = false;
template <class T>
inline constexpr bool isOptional<std::optional<T>> = true;
template <class T>
inline constexpr bool isVariant = false;
template <class... A>
inline constexpr bool isVariant<std::variant<A...>> = true;
template <class T>
inline constexpr bool isVector = false;
template <class T>
inline constexpr bool isVector<std::vector<T>> = true;

/// JSON of a result: records by their tables, optionals as null, variants as their held value.
template <class T>
json toJsonValue(const T& v) {
  if constexpr (Record<T>) {
    return recordToJson(v);
  } else if constexpr (isOptional<T>) {
    return v ? toJsonValue(*v) : json(nullptr);
  } else if constexpr (isVariant<T>) {
    return std::visit([](const auto& x) { return toJsonValue(x); }, v);
  } else if constexpr (isVector<T>) {
    json arr = json::array();
    for (const auto& x : v) arr.push_back(toJsonValue(x));
    return arr;
  } else {
    return json(v);
  }
}

/// An answer that is only an error text, where a method answers {"error": …} in place of its
/// record (too many timers, a failed capture).
struct Failure {
  std::string error;
};
constexpr auto recordDef(const Failure*) {
  return record<Failure>("Failure", field("error", &Failure::error));
}

// ---------------------------------------------------------------- TypeScript

/// Interfaces met while naming types: record name -> its `export interface` text.
using TsRecords = std::map<std::string, std::string>;

/// TypeScript name of a C++ type; records it meets are added to `out`.
template <class T, class = void>
struct TsType;

template <>
struct TsType<void> {
  static std::string name(TsRecords&) { return "void"; }
};
template <>
struct TsType<Status> {
  static std::string name(TsRecords&) { return "void"; }
};
template <>
struct TsType<std::string> {
  static std::string name(TsRecords&) { return "string"; }
};
template <>
struct TsType<bool> {
  static std::string name(TsRecords&) { return "boolean"; }
};
template <class T>
struct TsType<T, std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>>> {
  static std::string name(TsRecords&) { return "number"; }
};
template <class T>
struct TsType<std::vector<T>> {
  static std::string name(TsRecords& out) { return "Array<" + TsType<T>::name(out) + ">"; }
};
template <class V>
struct TsType<std::map<std::string, V>> {
  static std::string name(TsRecords& out) { return "Record<string, " + TsType<V>::name(out) + ">"; }
};
template <class T>
struct TsType<Result<T>> {
  static std::string name(TsRecords& out) { return TsType<T>::name(out); }
};
template <class T>
struct TsType<std::optional<T>> {
  static std::string name(TsRecords& out) { return TsType<T>::name(out) + " | null"; }
};
template <class... A>
struct TsType<std::variant<A...>> {
  static std::string name(TsRecords& out) {
    std::string s;
    ((s += (s.empty() ? "" : " | ") + TsType<A>::name(out)), ...);
    return s;
  }
};

/// One line of an interface: `key: type;`, `key?: type;` or `key: type | null;`.
inline std::string tsFieldLine(const char* key, Presence p, const std::string& type) {
  std::string line = std::string("  ") + key;
  if (p == Presence::omitEmpty) line += "?";
  line += ": " + type;
  if (p == Presence::nullWhenEmpty) line += " | null";
  return line + ";\n";
}

template <Record T>
struct TsType<T> {
  static std::string name(TsRecords& out) {
    const std::string n = recordShape<T>().name;
    if (out.contains(n)) return n;
    out[n];  // reserved first, so a record that refers to itself stops here
    std::string body = "export interface " + n + " {\n";
    std::apply(
        [&](const auto&... f) {
          auto line = [&](const auto& fd) {
            using M = std::remove_cvref_t<decltype(std::declval<T>().*(fd.member))>;
            body += tsFieldLine(fd.key, fd.presence, TsType<M>::name(out));
          };
          (line(f), ...);
        },
        recordShape<T>().fields);
    out[n] = body + "}\n";
    return n;
  }
};

}  // namespace tulvo
