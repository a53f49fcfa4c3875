#pragma once
#include <filesystem>

namespace tulvo {

/// The user's profile folder: USERPROFILE on Windows, HOME elsewhere.
std::filesystem::path userProfileDir();

/// The data folder (profile/tulvo). Creates it on every call and, while it has no
/// settings.json, copies over whatever is missing from the former folder. Any thread.
std::filesystem::path getAppDataDir();

/// The former data folder read by the migration: %APPDATA%\qel, or $XDG_CONFIG_HOME/qel.
std::filesystem::path formerDataDir();

/// Copies entries of src missing from dst, recursively; never overwrites, ignores errors.
void migrateDir(const std::filesystem::path& src, const std::filesystem::path& dst);

}  // namespace tulvo
