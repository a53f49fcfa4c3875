#pragma once
// Self-update on request: ask the makers' service for the latest release, compare versions, and
// download, verify (SHA-256) and install a new executable. Nothing unverified is ever installed
// or started.
#include <array>
#include <chrono>
#include <cstdint>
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
/// A download larger than this is stopped and refused.
inline constexpr uint64_t kMaxUpdateBytes = uint64_t(512) << 20;
/// The public half of the makers' release signing key (Ed25519). A release record's
/// "signature" (base64 of 64 bytes) is checked against it.
inline constexpr std::array<uint8_t, 32> kReleaseKey = {
    0x19, 0x1f, 0x19, 0x4c, 0xfe, 0xc2, 0x68, 0x51, 0x02, 0x87, 0x19, 0xe0, 0x12, 0xa7, 0x59, 0x99,
    0xca, 0x5b, 0x7c, 0xf7, 0xd5, 0xaf, 0x0c, 0x5b, 0x6b, 0x9c, 0x66, 0x2c, 0x54, 0xcc, 0x1b, 0x12};

/// The check's answer: a newer release, or up to date (without currentVersion when the release
/// record was incomplete).
using UpdateCheck = std::variant<UpdateAvailable, UpToDate>;

/// One leading "v" removed, split at ".", the leading decimal integer of each part (0 without one).
std::vector<int> parseVersion(const std::string& text);
/// Compares the first three components (missing ones count as 0).
bool isNewer(const std::string& candidate, const std::string& current);

/// GET /api/releases/latest (10 s, https only, redirects included) and the comparison with
/// `current`. `record`, when given, receives the release record as read.
Result<UpdateCheck> checkForUpdate(const ServiceClient& service, const std::string& current,
                                   UpdateInfo* record = nullptr);

/// How the verified file takes the executable's place.
enum class ReplaceMethod {
  Script,  // a hidden PowerShell script copies it over once this process has ended, then starts it
  Rename,  // the file is written beside the executable and renamed over it; a helper starts it
           // again once this process has ended
};

struct ApplyOptions {
  std::string exePath;  // the running executable
  /// A new private folder (0700) is made here for each download, holding "tulvo_update.exe".
  std::filesystem::path tempDir;
  ReplaceMethod method = ReplaceMethod::Rename;
  int pid = 0;  // this process (the Rename helper waits for it to end)
  std::string signature;  // base64 Ed25519 signature of the file; empty: none given
  bool requireSignature = false;  // refuse a release without a signature
  std::array<uint8_t, 32> releaseKey = kReleaseKey;
  uint64_t maxBytes = kMaxUpdateBytes;
};

/// A PowerShell single-quoted string: every ' doubled.
std::string psQuote(const std::string& s);
/// The one-line script: up to 10 copy attempts a second apart, then start the destination.
std::string updaterScript(const std::string& source, const std::string& destination);

/// Downloads over https (plain http only to loopback) into a fresh private folder, streamed to
/// disk with its SHA-256 and signature computed on the way; verifies against `sha256` (required;
/// case ignored) and, when given or required, the signature; then hands over the replacement.
/// Success means the caller must end the process now. Every error leaves every file as it was
/// (the download removed) and is logged.
Status downloadAndApply(os::HttpClient& http, os::Spawn& spawn, const ReportFn& report,
                        const std::string& url, const std::string& sha256,
                        const ApplyOptions& opts);

/// Lower-case hex SHA-256.
std::string sha256Hex(std::string_view bytes);

}  // namespace tulvo::online
