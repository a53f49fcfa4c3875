#pragma once
// Unicode lower-casing, one home for every module. The functions differ in the mapping (full, as
// ICU's root locale lowers whole text, or simple, one code point to one) and in what they make of
// bytes that are not UTF-8, which their names say. ASCII-only text takes a fast path in each.
#include <string>
#include <string_view>

namespace tulvo {

/// Full lower-casing ("İ" -> "i̇", a final "Σ" -> "ς"); bytes that are not UTF-8 are copied as they
/// are, so the text keeps its bytes where it cannot be read.
std::string lowerKeepingInvalid(std::string_view s);
/// Full lower-casing after every invalid sequence became U+FFFD (utf8::sanitize).
std::string lowerReplacingInvalid(std::string_view s);
/// Simple lower-casing, each code point on its own ("İ" -> "i"); an invalid byte becomes U+FFFD.
std::string lowerEachReplacingInvalid(std::string_view s);
/// lowerEachReplacingInvalid appended to `out`.
void appendLowerEachReplacingInvalid(std::string& out, std::string_view s);

}  // namespace tulvo
