#pragma once
// Reading the personal stores' JSON files defensively: bounded size, damaged files set aside.
// Their fields are read with core/json_fields.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "core/json.hpp"
#include "core/json_fields.hpp"
#include "core/result.hpp"

namespace tulvo::personal {

/// Stores larger than this are treated as unreadable rather than loaded into memory.
inline constexpr uintmax_t kMaxStoreBytes = 64u << 20;

/// Reads a store file of at most `maxBytes`; a larger file is an error, like a missing one.
Result<std::string> readStoreFile(const std::filesystem::path& path, uintmax_t maxBytes = kMaxStoreBytes);

/// Parses JSON without exceptions; nullopt on any syntax error, invalid UTF-8 or nesting deeper
/// than kMaxJsonDepth.
std::optional<json> parseJson(std::string_view text);

/// Moves an unreadable store aside to "<name>.corrupt" so the next save cannot destroy it.
void keepCorruptCopy(const std::filesystem::path& path);

/// The parsed store file. nullopt when it is missing, or when it exists but cannot be read or
/// parsed; such a file is moved aside with keepCorruptCopy first.
std::optional<json> readStoreJson(const std::filesystem::path& path);

}  // namespace tulvo::personal
