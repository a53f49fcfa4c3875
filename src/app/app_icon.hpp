#pragma once
// The application's icon, carried in the executable.
#include <string_view>

namespace tulvo {

/// PNG bytes of the 256-pixel application icon. Static storage.
std::string_view appIconPng();

}  // namespace tulvo
