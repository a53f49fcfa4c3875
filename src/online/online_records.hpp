#pragma once
// Records of the online areas (AI providers, account, script and page plugins, updates), as the
// page receives them. The areas that fill them live beside this header.
#include <string>
#include <vector>

#include "core/record.hpp"

namespace tulvo {

/// One choice of GetAIProviders.
struct AIProvider {
  std::string id;
  std::string name;
  bool operator==(const AIProvider&) const = default;
};
constexpr auto recordDef(const AIProvider*) {
  return record<AIProvider>("AIProvider", field("id", &AIProvider::id),
                            field("name", &AIProvider::name));
}

/// The account state, as GetAuthState answers it.
struct AuthState {
  std::string accessToken;  // empty when signed out
  std::string refreshToken;
  std::string email;
  bool loggedIn = false;
  bool operator==(const AuthState&) const = default;
};
constexpr auto recordDef(const AuthState*) {
  return record<AuthState>("AuthState", field("accessToken", &AuthState::accessToken),
                           field("refreshToken", &AuthState::refreshToken),
                           field("email", &AuthState::email),
                           field("loggedIn", &AuthState::loggedIn));
}

/// A script plugin's plugin.json, as GetPlugins answers it.
struct PluginManifest {
  std::string name;
  std::string description;
  std::string keyword;
  std::string icon;
  std::string author;   // left out when empty
  std::string version;  // left out when empty
  std::string command;
  bool operator==(const PluginManifest&) const = default;
};
constexpr auto recordDef(const PluginManifest*) {
  using M = PluginManifest;
  return record<M>("PluginManifest", field("name", &M::name),
                   field("description", &M::description), field("keyword", &M::keyword),
                   field("icon", &M::icon), field("author", &M::author, Presence::omitEmpty),
                   field("version", &M::version, Presence::omitEmpty),
                   field("command", &M::command));
}

/// A page plugin's plugin.json, as GetJSPlugins answers it.
struct JSPluginManifest {
  std::string name;
  std::string id;  // the folder's name unless given
  std::string icon;
  std::string description;
  std::vector<std::string> keywords;
  bool hasView = false;
  std::string version;
  std::string main = "index.js";
  std::string view = "view.html";
  bool operator==(const JSPluginManifest&) const = default;
};
constexpr auto recordDef(const JSPluginManifest*) {
  using M = JSPluginManifest;
  return record<M>("JSPluginManifest", field("name", &M::name), field("id", &M::id),
                   field("icon", &M::icon), field("description", &M::description),
                   field("keywords", &M::keywords), field("hasView", &M::hasView),
                   field("version", &M::version), field("main", &M::main),
                   field("view", &M::view));
}

/// The release record the makers' service answers for the latest release.
struct UpdateInfo {
  std::string version;  // with or without a leading "v"
  std::string notes;
  std::string downloadUrl;
  std::string publishedAt;
  std::string sha256;
  bool operator==(const UpdateInfo&) const = default;
};
constexpr auto recordDef(const UpdateInfo*) {
  return record<UpdateInfo>("UpdateInfo", field("version", &UpdateInfo::version),
                            field("notes", &UpdateInfo::notes),
                            field("downloadUrl", &UpdateInfo::downloadUrl),
                            field("publishedAt", &UpdateInfo::publishedAt),
                            field("sha256", &UpdateInfo::sha256));
}

/// CheckForUpdate when a newer release exists; `upToDate` is always false.
struct UpdateAvailable {
  std::string version;
  std::string notes;
  std::string downloadUrl;
  std::string sha256;
  bool upToDate = false;
  bool operator==(const UpdateAvailable&) const = default;
};
constexpr auto recordDef(const UpdateAvailable*) {
  using U = UpdateAvailable;
  return record<U>("UpdateAvailable", field("version", &U::version), field("notes", &U::notes),
                   field("downloadUrl", &U::downloadUrl), field("sha256", &U::sha256),
                   field("upToDate", &U::upToDate));
}

/// CheckForUpdate otherwise: `currentVersion` is left out when the release record was
/// incomplete (no version or no download address).
struct UpToDate {
  bool upToDate = true;
  std::string currentVersion;
  bool operator==(const UpToDate&) const = default;
};
constexpr auto recordDef(const UpToDate*) {
  return record<UpToDate>("UpToDate", field("upToDate", &UpToDate::upToDate),
                          field("currentVersion", &UpToDate::currentVersion, Presence::omitEmpty));
}

}  // namespace tulvo
