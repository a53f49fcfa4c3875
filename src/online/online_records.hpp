#pragma once
// Records of the online areas (AI providers, account, updates), as the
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

/// Who answers the next AI question: a direct provider ("gemini", "openai", ...) with its
/// display name and model, or "proxy" (the makers' service, model left to it).
struct AIRoute {
  std::string provider;
  std::string name;
  std::string model;
  bool operator==(const AIRoute&) const = default;
};
constexpr auto recordDef(const AIRoute*) {
  return record<AIRoute>("AIRoute", field("provider", &AIRoute::provider),
                         field("name", &AIRoute::name), field("model", &AIRoute::model));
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

/// A sign-in link that arrived while no sign-in was started here, waiting for the user.
struct SignInConfirmation {
  bool pending = false;
  std::string email;  // the account it would sign in (may be empty)
  bool operator==(const SignInConfirmation&) const = default;
};
constexpr auto recordDef(const SignInConfirmation*) {
  return record<SignInConfirmation>("SignInConfirmation",
                                    field("pending", &SignInConfirmation::pending),
                                    field("email", &SignInConfirmation::email));
}

/// The release record the makers' service answers for the latest release.
struct UpdateInfo {
  std::string version;  // with or without a leading "v"
  std::string notes;
  std::string downloadUrl;
  std::string publishedAt;
  std::string sha256;
  std::string signature;  // base64 Ed25519 signature of the file; may be absent
  bool operator==(const UpdateInfo&) const = default;
};
constexpr auto recordDef(const UpdateInfo*) {
  return record<UpdateInfo>(
      "UpdateInfo", field("version", &UpdateInfo::version), field("notes", &UpdateInfo::notes),
      field("downloadUrl", &UpdateInfo::downloadUrl),
      field("publishedAt", &UpdateInfo::publishedAt), field("sha256", &UpdateInfo::sha256));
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
