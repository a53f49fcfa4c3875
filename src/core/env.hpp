#pragma once
// The process environment, read the way the XDG conventions read it.
#include <string>
#include <string_view>

namespace tulvo {

/// The variable's value; `fallback` when it is unset or set to the empty text.
std::string envOr(const char* name, std::string_view fallback);

}  // namespace tulvo
