#pragma once
// The persisted settings record and settings.json.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "base/quick_action.hpp"
#include "core/json.hpp"
#include "core/record.hpp"
#include "core/result.hpp"
#include "os/drives.hpp"
#include "os/secrets.hpp"

namespace tulvo {

struct Settings {
  int version = 1;
  std::string hotkey = "Alt+Space";
  int maxClipHistory = 25;
  bool startOnLogin = false;
  bool clipboardWatch = true;
  std::vector<std::string> indexDrives;  // written as null when empty
  bool indexHidden = true;
  std::string language = "auto";
  std::string aiProvider = "gemini";
  std::string aiKey;  // plain text in memory; "dpapi:" form only in the file
  std::string accentColor = "#007AFF";
  int opacity = 8;
  int brightness = 110;
  bool darkMode = true;
  std::vector<QuickAction> quickActions;
  std::vector<std::string> searchHistory;
  bool onboardingDone = false;
  std::vector<std::string> searchBlacklist;
  std::map<std::string, int> appUsage;
  std::string fontSize = "normal";
  std::string fontWeight = "normal";
  std::string themeMode = "auto";
  std::vector<std::string> tabOrder;
  std::vector<std::string> hiddenTabs;
  // Shutting down, restarting and ending a process ask first.
  bool confirmDangerous = true;
  // The calculator reads angles without "°" or "deg" as degrees (else radians).
  bool calcDegrees = false;

  // Addresses of the web services and their keys; empty means the built-in default
  // (see the accessors below). Written after the keys above, left out when empty.
  std::string serviceBaseUrl;         // the makers' service; no default
  std::string exchangeRateBaseUrl;    // answers /v6/latest/USD
  std::string weatherBaseUrl;         // answers the j1 format
  std::string translateBaseUrl;       // MyMemory
  std::string googleTranslateBaseUrl; // Google Translate web endpoint
  std::string dictionaryBaseUrl;      // answers /api/v2/entries/en/<word>
  std::string ipGeoBaseUrl;
  std::string speedTestBaseUrl;
  std::string gifBaseUrl;             // Tenor v2 paths
  std::string gifKey;
  std::string geminiBaseUrl;
  std::string openaiBaseUrl;
  std::string openrouterBaseUrl;
  std::string groqBaseUrl;
  std::string vaultLegacySecret;  // the older vault layout's derivation string; empty disables it
  bool requireUpdateSignature = false;  // refuse a self-update whose release carries no signature
  // The file index's entry mark per walk; 0 (left out of the file) is the default of 500,000.
  // Values from 1,000 to 10,000,000 are taken; the page is refused others (see indexFileLimit).
  int indexMaxFiles = 0;

  bool operator==(const Settings&) const = default;
};

/// Built-in defaults of the service addresses.
namespace defaults {
inline constexpr const char* kExchangeRateBaseUrl = "https://open.er-api.com";
inline constexpr const char* kWeatherBaseUrl = "https://wttr.in";
inline constexpr const char* kTranslateBaseUrl = "https://api.mymemory.translated.net";
inline constexpr const char* kGoogleTranslateBaseUrl = "https://translate.googleapis.com";
inline constexpr const char* kDictionaryBaseUrl = "https://api.dictionaryapi.dev";
inline constexpr const char* kIpGeoBaseUrl = "https://ipinfo.io";
inline constexpr const char* kSpeedTestBaseUrl = "https://speed.cloudflare.com";
inline constexpr const char* kGifBaseUrl = "https://tenor.googleapis.com";
inline constexpr const char* kGeminiBaseUrl = "https://generativelanguage.googleapis.com";
inline constexpr const char* kOpenaiBaseUrl = "https://api.openai.com";
inline constexpr const char* kOpenrouterBaseUrl = "https://openrouter.ai";
inline constexpr const char* kGroqBaseUrl = "https://api.groq.com";
}  // namespace defaults

/// The configured address, or its default; trailing "/" removed.
std::string serviceUrl(const Settings& s);  // empty while unconfigured
std::string exchangeRateUrl(const Settings& s);
std::string weatherUrl(const Settings& s);
std::string translateUrl(const Settings& s);
std::string googleTranslateUrl(const Settings& s);
std::string dictionaryUrl(const Settings& s);
std::string ipGeoUrl(const Settings& s);
std::string speedTestUrl(const Settings& s);
std::string gifUrl(const Settings& s);
std::string geminiUrl(const Settings& s);
std::string openaiUrl(const Settings& s);
std::string openrouterUrl(const Settings& s);
std::string groqUrl(const Settings& s);

inline constexpr int kDefaultIndexMaxFiles = 500000;
inline constexpr int kMinIndexMaxFiles = 1000;
inline constexpr int kMaxIndexMaxFiles = 10000000;
/// The file index's entry mark: indexMaxFiles within its range, the default for 0.
size_t indexFileLimit(const Settings& s);
/// An error naming the range when indexMaxFiles is set outside it.
Status checkIndexMaxFiles(const Settings& s);

/// The record as written to the file: table order, empty optional keys left out.
json settingsToJson(const Settings& s);
/// Decodes `j` over `base` (keys matched without regard to case; unknown keys ignored).
/// A wrong type anywhere answers an error.
Result<Settings> settingsFromJson(const json& j, Settings base);
/// The settings record as the page sends it (SaveSettings): decoded like settingsFromJson over
/// the defaults, and refused unless it carries every key the record always has, so an object that
/// is not the record (`{}`, another record) cannot reset the settings.
Result<Settings> settingsFromPage(const json& j);
void to_json(json& j, const Settings& s);
void to_json(json& j, const QuickAction& q);
Result<QuickAction> quickActionFromJson(const json& j);
/// The page's `Settings` interface, from the same key table the file is written with.
std::string settingsTypeScript(TsRecords& out);

template <>
struct TsType<Settings> {
  static std::string name(TsRecords& out) { return settingsTypeScript(out); }
};

/// Some fields of the record, as settings.json keys, for a change of those fields only.
struct SettingsChanges {
  json fields;  // an object
};
template <>
struct TsType<SettingsChanges> {
  static std::string name(TsRecords& out) { return "Partial<" + settingsTypeScript(out) + ">"; }
};

/// Reads and writes settings.json in the data folder. Writes are serialised.
class SettingsStore {
 public:
  SettingsStore(std::filesystem::path dataDir, os::Drives& drives, os::Secrets& secrets);

  /// The fixed and network drives' roots in order.
  std::vector<std::string> systemDrives();
  /// The defaults, with indexDrives from the system drives.
  Settings defaults();
  /// Never fails: unreadable, invalid, oversized or wrongly typed files give the defaults; such a
  /// file is moved aside (settings.json.corrupt) so the next save cannot destroy it.
  Settings load();
  /// Protects the AI key, the GIF key and sensitive pins, writes the file atomically.
  /// Thread-safe; the last save started wins.
  Status save(const Settings& s);
  /// Which pinned clipboard texts are kept protected in the file (unset: none).
  void setSensitivePin(std::function<bool(const std::string&)> isSensitive) {
    sensitivePin_ = std::move(isSensitive);
  }

  /// settings.json larger than this is not read.
  static constexpr uintmax_t kMaxFileBytes = 16u << 20;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path dataDir_, path_;
  os::Drives& drives_;
  os::Secrets& secrets_;
  std::mutex writeMu_;
  std::function<bool(const std::string&)> sensitivePin_;
};

/// What the last load found wrong with settings.json (empty when nothing), cleared by the call.
/// Settings load before the log opens; start-up writes this to the log.
std::string takeSettingsLoadNote();

}  // namespace tulvo
