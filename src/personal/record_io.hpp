#pragma once
// Reading the personal stores' JSON files defensively: bounded size, damaged files set aside.
// Their fields are read with core/json_fields.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/fileutil.hpp"
#include "core/json.hpp"
#include "core/json_fields.hpp"
#include "core/result.hpp"

namespace tulvo::personal {

/// Stores larger than this are treated as unreadable rather than loaded into memory.
inline constexpr uintmax_t kMaxStoreBytes = 64u << 20;

/// Reads a store file of at most `maxBytes`; a larger file is an error, like a missing one.
Result<std::string> readStoreFile(const std::filesystem::path& path,
                                  uintmax_t maxBytes = kMaxStoreBytes);

/// Parses JSON without exceptions; nullopt on any syntax error, invalid UTF-8 or nesting deeper
/// than kMaxJsonDepth.
std::optional<json> parseJson(std::string_view text);

// keepCorruptCopy (core/fileutil.hpp) moves an unreadable store aside.

/// Writes a store's JSON through atomicWriteFile: `indent` as for json::dump (-1 compact),
/// broken UTF-8 replaced rather than failing. Answers the write's error.
Status writeStoreJson(const std::filesystem::path& path, const json& value, int indent,
                      int mode = 0644);

/// Record ids of one store: prefix + Unix milliseconds, bumped past every id the store has seen
/// so two creations in one millisecond (or after the clock stepped back) never share one. Not
/// locked: the store calls it under its own lock.
class IdSequence {
 public:
  explicit IdSequence(std::string prefix) : prefix_(std::move(prefix)) {}
  /// A fresh id: the given milliseconds, or the next value after the last one seen.
  std::string next(int64_t nowMillis);
  /// Takes a stored id into account, so later ids never repeat it.
  void observe(std::string_view id);
  /// Observes every loaded id, then gives a fresh id to each one already used by an earlier
  /// record (files written before ids were unique may hold duplicates). Answers whether any
  /// changed.
  template <class T>
  bool adopt(std::vector<T>& records, std::string T::* id, int64_t nowMillis) {
    for (const auto& r : records) observe(r.*id);
    std::unordered_set<std::string> seen;
    bool changed = false;
    for (auto& r : records) {
      if (seen.insert(r.*id).second) continue;
      r.*id = next(nowMillis);
      seen.insert(r.*id);
      changed = true;
    }
    return changed;
  }

 private:
  std::string prefix_;
  int64_t last_ = INT64_MIN;
};

/// The parsed store file. nullopt when it is missing, or when it exists but cannot be read or
/// parsed; such a file is moved aside with keepCorruptCopy first.
std::optional<json> readStoreJson(const std::filesystem::path& path);

}  // namespace tulvo::personal
