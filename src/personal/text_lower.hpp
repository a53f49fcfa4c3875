#pragma once
// Full Unicode lower-casing for the personal stores' searches.
#include <string>
#include <string_view>

namespace tulvo::personal {

/// Lower-cases UTF-8 text with ICU's full case mapping (root locale). Invalid bytes become
/// U+FFFD first, so the result is always valid UTF-8.
std::string lowerText(std::string_view s);

}  // namespace tulvo::personal
