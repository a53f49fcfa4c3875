#pragma once
// Self-update on request: ask the makers' service for the latest release, compare versions, and
// download, verify (SHA-256) and install a new executable. Nothing unverified is ever installed
// or started.
#include <chrono>
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "core/json.hpp"
#include "core/result.hpp"
#include "online/auth.hpp"
#include "online/online_records.hpp"
#include "online/service.hpp"
#include "os/http_client.hpp"
#include "os/spawn.hpp"

namespace tulvo::online {

inline constexpr std::chrono::minutes kDownloadTimeout{5};

/// The check's answer: a newer release, or up to date (without currentVersion when the release
/// record was incomplete).
using UpdateCheck = std::variant<UpdateAvailable, UpToDate>;

/// One leading "v" removed, split at ".", the leading decimal integer of each part (0 without one).
std::vector<int> parseVersion(const std::string& text);
/// Compares the first three components (missing ones count as 0).
bool isNewer(const std::string& candidate, const std::string& current);

/// GET /api/releases/latest (10 s) and the comparison with `current`.
Result<UpdateCheck> checkForUpdate(const ServiceClient& service, const std::string& current);

/// How the verified file takes the executable's place.
enum class ReplaceMethod {
  Script,  // a hidden PowerShell script copies it over once this process has ended, then starts it
  Rename,  // the file is written beside the executable and renamed over it; a helper starts it
           // again once this process has ended
};

struct ApplyOptions {
  std::string exePath;  // the running executable
  std::filesystem::path tempDir;  // where "tulvo_update.exe" is downloaded
  ReplaceMethod method = ReplaceMethod::Rename;
  int pid = 0;  // this process (the Rename helper waits for it to end)
};

/// A PowerShell single-quoted string: every ' doubled.
std::string psQuote(const std::string& s);
/// The one-line script: up to 10 copy attempts a second apart, then start the destination.
std::string updaterScript(const std::string& source, const std::string& destination);

/// Downloads, verifies against `sha256` (required; case ignored) and hands over the replacement.
/// Success means the caller must end the process now. Every error leaves the executable as it
/// was.
Status downloadAndApply(os::HttpClient& http, os::Spawn& spawn, const ReportFn& report,
                        const std::string& url, const std::string& sha256,
                        const ApplyOptions& opts);

/// Lower-case hex SHA-256.
std::string sha256Hex(std::string_view bytes);

}  // namespace tulvo::online
