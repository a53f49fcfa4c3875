#pragma once
// Errors are values: every fallible function answers Result<T> (or Status) with a text.
#include <expected>
#include <string>
#include <utility>

namespace tulvo {

template <class T>
using Result = std::expected<T, std::string>;
using Status = std::expected<void, std::string>;

/// Builds the error side of a Result/Status: `return fail("no such file");`
inline std::unexpected<std::string> fail(std::string msg) {
  return std::unexpected(std::move(msg));
}

/// The success value of a Status.
inline Status ok() { return {}; }

}  // namespace tulvo
