#pragma once
namespace tulvo {
/// The version text shown to the user and sent in reports.
inline constexpr const char* kVersion = "1.9.3";
}  // namespace tulvo
