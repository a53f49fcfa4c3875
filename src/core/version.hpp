#pragma once
#include "tulvo_version.h"
namespace tulvo {
/// The version text shown to the user and sent in reports.
inline constexpr const char* kVersion = TULVO_VERSION;
}  // namespace tulvo
