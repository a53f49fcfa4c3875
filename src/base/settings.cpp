#include "base/settings.hpp"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <utility>
#include <variant>

#include "base/dpapi.hpp"
#include "core/fileutil.hpp"
#include "core/strutil.hpp"

namespace tulvo {

namespace fs = std::filesystem;

namespace {

using Strings = std::vector<std::string>;
using Usage = std::map<std::string, int>;
using Actions = std::vector<QuickAction>;

// One row per JSON key, in file order. `omitEmpty` keys are left out when empty.
struct Field {
  const char* key;
  // The pointer's type selects the decoding branch through std::visit. A new alternative needs its
  // own branch in decodeField, whose last else takes whatever is left as the quick action list.
  std::variant<int Settings::*, bool Settings::*, std::string Settings::*, Strings Settings::*,
               Usage Settings::*, Actions Settings::*>
      member;
  bool omitEmpty = false;
  // Writes null for an empty value, keeping the key present. omitEmpty is tested first and would
  // win if both were set.
  bool nullWhenEmpty = false;
};

const std::vector<Field>& fields() {
  static const std::vector<Field> f = {
      {"version", &Settings::version},
      {"hotkey", &Settings::hotkey},
      {"maxClipHistory", &Settings::maxClipHistory},
      {"startOnLogin", &Settings::startOnLogin},
      {"clipboardWatch", &Settings::clipboardWatch},
      {"indexDrives", &Settings::indexDrives, false, true},
      {"indexHidden", &Settings::indexHidden},
      {"language", &Settings::language},
      {"aiProvider", &Settings::aiProvider},
      {"aiKey", &Settings::aiKey, true},
      {"accentColor", &Settings::accentColor},
      {"opacity", &Settings::opacity},
      {"brightness", &Settings::brightness},
      {"darkMode", &Settings::darkMode},
      {"quickActions", &Settings::quickActions, true},
      {"searchHistory", &Settings::searchHistory, true},
      {"onboardingDone", &Settings::onboardingDone},
      {"searchBlacklist", &Settings::searchBlacklist, true},
      {"appUsage", &Settings::appUsage, true},
      {"fontSize", &Settings::fontSize},
      {"fontWeight", &Settings::fontWeight},
      {"themeMode", &Settings::themeMode},
      {"tabOrder", &Settings::tabOrder, true},
      {"hiddenTabs", &Settings::hiddenTabs, true},
      {"confirmDangerous", &Settings::confirmDangerous},
      {"calcDegrees", &Settings::calcDegrees},
      {"serviceBaseUrl", &Settings::serviceBaseUrl, true},
      {"exchangeRateBaseUrl", &Settings::exchangeRateBaseUrl, true},
      {"weatherBaseUrl", &Settings::weatherBaseUrl, true},
      {"translateBaseUrl", &Settings::translateBaseUrl, true},
      {"googleTranslateBaseUrl", &Settings::googleTranslateBaseUrl, true},
      {"dictionaryBaseUrl", &Settings::dictionaryBaseUrl, true},
      {"ipGeoBaseUrl", &Settings::ipGeoBaseUrl, true},
      {"speedTestBaseUrl", &Settings::speedTestBaseUrl, true},
      {"gifBaseUrl", &Settings::gifBaseUrl, true},
      {"gifKey", &Settings::gifKey, true},
      {"geminiBaseUrl", &Settings::geminiBaseUrl, true},
      {"openaiBaseUrl", &Settings::openaiBaseUrl, true},
      {"openrouterBaseUrl", &Settings::openrouterBaseUrl, true},
      {"groqBaseUrl", &Settings::groqBaseUrl, true},
      {"vaultLegacySecret", &Settings::vaultLegacySecret, true},
      {"requireUpdateSignature", &Settings::requireUpdateSignature, true},
      {"indexMaxFiles", &Settings::indexMaxFiles, true},
  };
  return f;
}

// Gives texts such as "settings: hotkey: expected a string". load() looks for the "settings: "
// start so as not to add it twice.
std::string typeError(const std::string& key, const char* want) {
  return "settings: " + key + ": expected " + want;
}

// null reads as an empty string. This matters for list entries and quick action members; a null
// setting is already skipped by decodeField.
Result<std::string> decodeString(const json& v, const std::string& key) {
  if (v.is_null()) return std::string();
  if (!v.is_string()) return fail(typeError(key, "a string"));
  return v.get<std::string>();
}

// Accepts only whole numbers in the 32-bit range: 8.0 is a float to the JSON library and is
// refused, as is 2147483648.
Result<int> decodeInt(const json& v, const std::string& key) {
  if (!v.is_number_integer()) return fail(typeError(key, "an integer"));
  // Unsigned values are compared as uint64_t first; read as int64_t, one above INT64_MAX would
  // turn negative and could slip past the range check below.
  if (v.is_number_unsigned()) {
    auto u = v.get<uint64_t>();
    if (u > uint64_t(INT32_MAX)) return fail(typeError(key, "a 32-bit integer"));
    return int(u);
  }
  auto i = v.get<int64_t>();
  if (i > INT32_MAX || i < INT32_MIN) return fail(typeError(key, "a 32-bit integer"));
  return int(i);
}

// One entry of the wrong type fails the whole list, while a null entry becomes an empty string.
Result<Strings> decodeStrings(const json& v, const std::string& key) {
  if (!v.is_array()) return fail(typeError(key, "a list of strings"));
  Strings out;
  for (const auto& e : v) {
    auto s = decodeString(e, key);
    if (!s) return fail(s.error());
    out.push_back(*s);
  }
  return out;
}

// Decodes one value into the record. null leaves the field as it was.
Status decodeField(const Field& f, const json& v, Settings& s) {
  if (v.is_null()) return ok();
  const std::string key = f.key;
  return std::visit(
      [&](auto member) -> Status {
        using T = std::remove_cvref_t<decltype(s.*member)>;
        if constexpr (std::is_same_v<T, int>) {
          auto r = decodeInt(v, key);
          if (!r) return fail(r.error());
          s.*member = *r;
        } else if constexpr (std::is_same_v<T, bool>) {
          if (!v.is_boolean()) return fail(typeError(key, "true or false"));
          s.*member = v.get<bool>();
        } else if constexpr (std::is_same_v<T, std::string>) {
          auto r = decodeString(v, key);
          if (!r) return fail(r.error());
          s.*member = *r;
        } else if constexpr (std::is_same_v<T, Strings>) {
          auto r = decodeStrings(v, key);
          if (!r) return fail(r.error());
          s.*member = *r;
        } else if constexpr (std::is_same_v<T, Usage>) {
          if (!v.is_object()) return fail(typeError(key, "an object"));
          // Counts are collected in a local map that replaces the old one whole, so entries of the
          // base record are not merged in. A null count becomes 0.
          Usage m;
          for (auto it = v.begin(); it != v.end(); ++it) {
            if (it->is_null()) {
              m[it.key()] = 0;
              continue;
            }
            auto r = decodeInt(*it, key);
            if (!r) return fail(r.error());
            m[it.key()] = *r;
          }
          s.*member = m;
        } else {
          if (!v.is_array()) return fail(typeError(key, "a list"));
          Actions list;
          for (const auto& e : v) {
            // A null element is accepted here and gives a quick action with all members empty.
            auto q = quickActionFromJson(e);
            if (!q) return fail(q.error());
            list.push_back(*q);
          }
          s.*member = list;
        }
        return ok();
      },
      f.member);
}

bool isEmptyField(const Field& f, const Settings& s) {
  return std::visit(
      [&](auto member) {
        using T = std::remove_cvref_t<decltype(s.*member)>;
        if constexpr (std::is_same_v<T, bool>) return !(s.*member);
        else if constexpr (std::is_same_v<T, int>) return s.*member == 0;
        else return (s.*member).empty();
      },
      f.member);
}

}  // namespace

size_t indexFileLimit(const Settings& s) {
  if (s.indexMaxFiles == 0) return kDefaultIndexMaxFiles;
  return size_t(std::clamp(s.indexMaxFiles, kMinIndexMaxFiles, kMaxIndexMaxFiles));
}

Status checkIndexMaxFiles(const Settings& s) {
  if (s.indexMaxFiles == 0 ||
      (s.indexMaxFiles >= kMinIndexMaxFiles && s.indexMaxFiles <= kMaxIndexMaxFiles))
    return ok();
  return fail("settings: indexMaxFiles: expected 1000 to 10000000 (0 for the default, 500000)");
}

namespace {

// Removes all trailing slashes, not just one, so that a path starting with "/" can be appended
// directly.
std::string trimSlash(std::string v) {
  while (!v.empty() && v.back() == '/') v.pop_back();
  return v;
}
std::string orDefault(const std::string& v, const char* d) { return trimSlash(v.empty() ? d : v); }

}  // namespace

// There is no fallback here: an empty result means that no service is configured, the same meaning
// ErrorReporter gives an empty address.
std::string serviceUrl(const Settings& s) { return trimSlash(s.serviceBaseUrl); }
std::string exchangeRateUrl(const Settings& s) {
  return orDefault(s.exchangeRateBaseUrl, defaults::kExchangeRateBaseUrl);
}
std::string weatherUrl(const Settings& s) {
  return orDefault(s.weatherBaseUrl, defaults::kWeatherBaseUrl);
}
std::string translateUrl(const Settings& s) {
  return orDefault(s.translateBaseUrl, defaults::kTranslateBaseUrl);
}
std::string googleTranslateUrl(const Settings& s) {
  return orDefault(s.googleTranslateBaseUrl, defaults::kGoogleTranslateBaseUrl);
}
std::string dictionaryUrl(const Settings& s) {
  return orDefault(s.dictionaryBaseUrl, defaults::kDictionaryBaseUrl);
}
std::string ipGeoUrl(const Settings& s) {
  return orDefault(s.ipGeoBaseUrl, defaults::kIpGeoBaseUrl);
}
std::string speedTestUrl(const Settings& s) {
  return orDefault(s.speedTestBaseUrl, defaults::kSpeedTestBaseUrl);
}
std::string gifUrl(const Settings& s) { return orDefault(s.gifBaseUrl, defaults::kGifBaseUrl); }
std::string geminiUrl(const Settings& s) {
  return orDefault(s.geminiBaseUrl, defaults::kGeminiBaseUrl);
}
std::string openaiUrl(const Settings& s) {
  return orDefault(s.openaiBaseUrl, defaults::kOpenaiBaseUrl);
}
std::string openrouterUrl(const Settings& s) {
  return orDefault(s.openrouterBaseUrl, defaults::kOpenrouterBaseUrl);
}
std::string groqUrl(const Settings& s) { return orDefault(s.groqBaseUrl, defaults::kGroqBaseUrl); }

void to_json(json& j, const QuickAction& q) { j = recordToJson(q); }

// Member names match without regard to case and unknown ones are ignored. Unlike in
// settingsFromJson, an exact spelling has no priority: of several matching keys, the last one
// visited wins. A null member sets an empty string.
Result<QuickAction> quickActionFromJson(const json& j) {
  QuickAction q;
  if (j.is_null()) return q;
  if (!j.is_object()) return fail("quick action: expected an object");
  std::pair<const char*, std::string QuickAction::*> keys[] = {
      {"name", &QuickAction::name},
      {"icon", &QuickAction::icon},
      {"category", &QuickAction::category},
      {"path", &QuickAction::path},
      {"iconData", &QuickAction::iconData}};
  for (auto it = j.begin(); it != j.end(); ++it) {
    for (auto& [k, m] : keys) {
      if (!iequals(it.key(), k)) continue;
      auto s = decodeString(*it, k);
      if (!s) return fail(s.error());
      q.*m = *s;
    }
  }
  return q;
}

json settingsToJson(const Settings& s) {
  json j = json::object();
  for (const auto& f : fields()) {
    bool empty = isEmptyField(f, s);
    if (f.omitEmpty && empty) continue;
    // An empty indexDrives is written as null. On reading, decodeField skips null, so load() keeps
    // the system drives it started with.
    if (f.nullWhenEmpty && empty) {
      j[f.key] = nullptr;
      continue;
    }
    std::visit(
        [&](auto member) {
          using T = std::remove_cvref_t<decltype(s.*member)>;
          if constexpr (std::is_same_v<T, Usage>) {
            json m = json::object();  // sorted by key, as a map is
            for (const auto& [k, v] : s.*member) m[k] = v;
            j[f.key] = m;
          } else {
            // Quick actions are converted element by element through their to_json above; the
            // other types are native to the JSON library.
            j[f.key] = s.*member;
          }
        },
        f.member);
  }
  return j;
}

void to_json(json& j, const Settings& s) { j = settingsToJson(s); }

// Registers the interface in out and answers its name. A second call with the same map returns
// early, so several types can refer to Settings without building it again.
std::string settingsTypeScript(TsRecords& out) {
  if (out.contains("Settings")) return "Settings";
  std::string body = "export interface Settings {\n";
  for (const auto& f : fields()) {
    std::visit(
        [&](auto member) {
          using T = std::remove_cvref_t<decltype(std::declval<Settings>().*member)>;
          // Uses the same precedence as settingsToJson, omitEmpty before nullWhenEmpty, so the
          // declared type agrees with what is written.
          Presence p = f.omitEmpty       ? Presence::omitEmpty
                       : f.nullWhenEmpty ? Presence::nullWhenEmpty
                                         : Presence::always;
          body += tsFieldLine(f.key, p, TsType<T>::name(out));
        },
        f.member);
  }
  out["Settings"] = body + "}\n";
  return "Settings";
}

// The record is taken by value and handed back only on success, so an error halfway through leaves
// the caller's copy untouched.
Result<Settings> settingsFromJson(const json& j, Settings s) {
  if (j.is_null()) return s;
  if (!j.is_object()) return fail("settings: expected an object");
  // An exact key wins over a case-insensitive one, as the later of equals wins.
  for (const auto& f : fields()) {
    const json* exact = nullptr;
    // Holds the last key that matches only when case is ignored. With "Hotkey" and "hotkey" both
    // present, "hotkey" is used whatever their order.
    const json* folded = nullptr;
    for (auto it = j.begin(); it != j.end(); ++it) {
      if (it.key() == f.key) exact = &*it;
      else if (iequals(it.key(), f.key)) folded = &*it;
    }
    const json* v = exact ? exact : folded;
    if (!v) continue;
    if (auto st = decodeField(f, *v, s); !st) return fail(st.error());
  }
  return s;
}

// Type errors are reported before missing keys. {"version":1} decodes without error but is then
// refused for the missing "hotkey". A key holding null counts as present and leaves the default in
// place.
Result<Settings> settingsFromPage(const json& j) {
  if (!j.is_object()) return fail("expected a settings object");
  auto s = settingsFromJson(j, Settings{});
  if (!s) return s;
  for (const auto& f : fields()) {
    // The writer leaves these keys out when empty, so their absence is normal; the field then gets
    // its default, not the value stored before.
    if (f.omitEmpty) continue;
    bool found = false;
    for (auto it = j.begin(); it != j.end() && !found; ++it) found = iequals(it.key(), f.key);
    if (!found) return fail(std::string("settings: missing \"") + f.key + "\"");
  }
  return s;
}

SettingsStore::SettingsStore(fs::path dataDir, os::Drives& drives, os::Secrets& secrets)
    : dataDir_(std::move(dataDir)),
      path_(dataDir_ / "settings.json"),
      drives_(drives),
      secrets_(secrets) {}

std::vector<std::string> SettingsStore::systemDrives() {
  std::vector<std::string> roots;
  for (const auto& d : drives_.indexRoots()) roots.push_back(d.root);
  return roots;
}

Settings SettingsStore::defaults() {
  Settings s;
  s.indexDrives = systemDrives();
  s.indexHidden = drives_.indexHiddenByDefault();
  return s;
}

namespace {

// Guards gLoadNote, which all stores in the process share.
std::mutex gNoteMu;
std::string gLoadNote;

void noteLoadProblem(const std::string& text) {
  std::fprintf(stderr, "Tulvo: %s\n", text.c_str());
  std::lock_guard lk(gNoteMu);
  gLoadNote = text;
}

// Pins of clipboard texts that look like credentials are kept protected in the file, as the
// clipboard history keeps them.
bool isClipPin(const QuickAction& q) { return q.category == "clip_pin"; }

}  // namespace

std::string takeSettingsLoadNote() {
  std::lock_guard lk(gNoteMu);
  // Reading and clearing happen under one lock, so two callers cannot both receive the same note.
  return std::exchange(gLoadNote, std::string());
}

Settings SettingsStore::load() {
  Settings s = defaults();
  {
    // Drops the note of an earlier load, so that a successful one does not leave an old problem to
    // be reported.
    std::lock_guard lk(gNoteMu);
    gLoadNote.clear();
  }
  std::error_code ec;
  // A missing file is the normal first start: defaults, with nothing set aside and no note.
  if (!fs::exists(path_, ec)) return s;
  // Whatever cannot be used is kept aside: the next save would otherwise replace the user's
  // settings (the AI key included) with the defaults.
  auto damaged = [&](const std::string& why) {
    auto aside = keepCorruptCopy(path_);
    std::string where =
        aside.empty() ? ", left in place" : ", kept as " + aside.filename().string();
    // Decoding errors already start with "settings: "; read and parse errors get it added here.
    noteLoadProblem((startsWith(why, "settings: ") ? why : "settings: " + why) + where);
    return defaults();
  };
  auto size = fs::file_size(path_, ec);
  if (ec) return damaged("settings.json cannot be read: " + ec.message());
  // The size is checked before reading, so an oversized file is not brought into memory. The limit
  // is 16 * 1048576 = 16777216 bytes, and a file of exactly that size is still read.
  if (size > kMaxFileBytes)
    return damaged("settings.json is too large (" + std::to_string(size) + " bytes)");
  auto text = readFile(path_);
  if (!text) return damaged(text.error());
  auto j = parseJsonBounded(*text);
  if (!j) return damaged("settings.json is not valid JSON");
  // Decoded over the defaults, so keys absent from the file, as in one written before a key was
  // added, keep their default values.
  auto decoded = settingsFromJson(*j, s);
  if (!decoded) return damaged(decoded.error());
  s = std::move(*decoded);

  // Values outside 1 to 25 become 25 rather than the nearest bound: both 0 and 100 give 25.
  if (s.maxClipHistory < 1 || s.maxClipHistory > 25) s.maxClipHistory = 25;
  // Needed for a file holding an empty list, which replaces the defaults; null or an absent key
  // has kept them.
  if (s.indexDrives.empty()) s.indexDrives = systemDrives();
  if (s.hotkey.empty()) s.hotkey = "Alt+Space";
  static const char* kLanguages[] = {"auto", "en", "ru", "de", "es", "fr", "it", "ja", "zh"};
  // The comparison is exact, so "EN" or "pt" becomes "auto", while an empty language is left as it
  // is.
  if (!s.language.empty()) {
    bool known = false;
    for (const char* l : kLanguages) known = known || s.language == l;
    if (!known) s.language = "auto";
  }
  // Text without the prefix is taken as plain, so a key typed into the file by hand works and is
  // protected at the next save.
  auto unprotect = [&](std::string& v) {
    if (v.size() > 5 && startsWith(v, kProtectedPrefix))
      if (auto plain = unprotectValue(secrets_, v)) v = *plain;
  };
  unprotect(s.aiKey);
  unprotect(s.gifKey);
  for (auto& q : s.quickActions)
    if (isClipPin(q)) unprotect(q.path);
  return s;
}

Status SettingsStore::save(const Settings& in) {
  // Protection changes this copy only; the caller's record keeps its plain text.
  Settings s = in;
  // A secret that cannot be protected is left out of the file rather than written in the clear.
  auto protect = [&](std::string& v) {
    // An empty value counts as success, so an unset key remains empty and is left out by omitEmpty
    // instead of becoming a protected empty string.
    if (v.empty()) return true;
    auto prot = protectValue(secrets_, v);
    v = prot ? *prot : std::string();
    return bool(prot);
  };
  protect(s.aiKey);
  protect(s.gifKey);
  if (sensitivePin_) {
    std::vector<QuickAction> kept;
    // The order of the tests matters: protect() changes the path, so it must run only for
    // clipboard pins judged sensitive. Where it fails the whole pin is dropped, since an entry
    // with an emptied path would be useless.
    for (auto& q : s.quickActions)
      if (!isClipPin(q) || !sensitivePin_(q.path) || protect(q.path)) kept.push_back(std::move(q));
    s.quickActions = std::move(kept);
  }
  std::string text;
  // Invalid UTF-8 is replaced while encoding; other encoding exceptions become an error before the
  // existing file is touched.
  try {
    text = settingsToJson(s).dump(2, ' ', false, json::error_handler_t::replace);
  } catch (const std::exception& e) {
    return fail(std::string("settings: encode: ") + e.what());
  }
  // Only the write is serialised; protecting and encoding work on local data and need no lock.
  std::lock_guard lk(writeMu_);
  return atomicWriteFile(path_, text, 0644);
}

}  // namespace tulvo
