#pragma once
// One JSON library for the whole back end. `ordered_json` keeps key order where files are written.
#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace tulvo {
using json = nlohmann::ordered_json;

/// Deepest nesting of arrays and objects accepted from outside (page calls, data files, web
/// answers). Copying, comparing and writing a value recurse once per level, so a deeper value
/// would exhaust the stack; such text is refused before any value is built.
inline constexpr size_t kMaxJsonDepth = 256;

/// The deepest nesting of arrays and objects in `text`, brackets inside strings not counted.
/// Stops counting once `limit` is passed (answers limit + 1). Syntax is not checked.
size_t jsonNestingDepth(std::string_view text, size_t limit = kMaxJsonDepth);

/// Parses JSON without exceptions. The error is "invalid JSON" (syntax, invalid UTF-8) or
/// "JSON nested deeper than <maxDepth> levels". Thread-safe.
std::expected<json, std::string> parseJsonBounded(std::string_view text,
                                                  size_t maxDepth = kMaxJsonDepth);

}  // namespace tulvo
