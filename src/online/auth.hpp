#pragma once
// The account: its state under one reader-writer lock, the protected auth.json, "tulvo://" links
// (from the command line and the hand-over file), code exchange, token refresh and sign-out.
//
// Codes and tokens are secrets: no log line and no report carries them.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <thread>
#include <utility>

#include "core/clock.hpp"
#include "core/json.hpp"
#include "core/result.hpp"
#include "core/stop_signal.hpp"
#include "core/task_pool.hpp"
#include "online/online_records.hpp"
#include "online/service.hpp"
#include "os/secrets.hpp"

namespace tulvo::online {

/// Reads the keys present with the right type; others keep their value in `s`.
void readAuthState(const json& j, AuthState& s);

inline constexpr size_t kMaxDeepLinkLength = 2048;
/// A sign-in started from the launcher accepts its link for this long.
inline constexpr int64_t kSignInWindowSeconds = 600;
/// A link that arrived without a pending sign-in waits this long for the user's confirmation.
inline constexpr int64_t kConfirmWindowSeconds = 300;

/// ReportError(severity, message, metadata), injected so the account does not own the reporter.
using ReportFn = std::function<void(const std::string& severity, const std::string& message,
                                    const std::map<std::string, std::string>& metadata)>;

/// The e-mail of a JWT's payload; empty when the token is malformed or its "exp" (seconds since
/// 1970, 0 or below meaning none) lies before `nowUnix`.
std::string extractEmailFromJWT(const std::string& token, int64_t nowUnix);

struct TokenPair {
  std::string access, refresh;
};

class Auth {
 public:
  /// `authFile` is the data folder's auth.json. Nothing is read before loadAuth().
  Auth(std::filesystem::path authFile, std::shared_ptr<os::Secrets> secrets,
       std::shared_ptr<ServiceClient> service, ReportFn report, std::shared_ptr<Clock> clock);
  ~Auth();  // stops the poller and waits for a background save

  /// Reads auth.json: the protected form, or the older plain JSON (then saved protected in the
  /// background). An unreadable or unparsable file leaves the state empty.
  void loadAuth();
  /// Writes the state protected (mode 0600). Protection failure: nothing is written, logged.
  Status saveAuth();

  /// A copy taken under the read lock.
  AuthState state() const;
  std::string accessToken() const;

  /// Starts a sign-in from the launcher: answers a fresh random state value for the sign-in
  /// page's address. For kSignInWindowSeconds a link carrying that state, or none, signs in.
  std::string beginSignIn();
  /// Handles one link; answers true when it signed in (the caller shows the window and emits
  /// "auth-changed"). A link while no sign-in is pending signs in nothing: its account waits for
  /// confirmSignIn (awaitingConfirmation()). A link whose state does not match is refused.
  /// Rejections are logged at INFO and change nothing.
  bool handleDeepLink(const std::string& link);
  /// The e-mail of the account a link offered while no sign-in was pending, while it waits for
  /// the user (nullopt when nothing waits).
  std::optional<std::string> awaitingConfirmation() const;
  /// The user's answer to the waiting account: true signs it in (answers whether it did).
  bool confirmSignIn(bool accept);
  bool handleLegacyDeepLink(const std::string& token, const std::string& refresh);
  Result<TokenPair> exchangeCode(const std::string& code);
  /// Both empty on any failure (logged).
  TokenPair refreshAccessToken(const std::string& refresh);
  /// The service refused `refused` with 401: refreshes once when a refresh token is held and
  /// answers the new access token; on failure signs out and answers empty. A token that changed
  /// meanwhile (another request refreshed first) is answered without a second refresh.
  std::string renewAfterUnauthorized(const std::string& refused);
  /// Clears the state and deletes auth.json.
  void signOut();

  /// Starts the hand-over poller on a thread of its own (once; later calls do nothing): watches
  /// `handOverFile`, 500 ms apart for 30 s after start and 10 s after each link, else 3 s.
  void startPoller(std::filesystem::path handOverFile,
                   std::function<void(const std::string&)> onLink);
  void stopPoller();

 private:
  void signIn(const std::string& access, const std::string& refresh);
  // Signs in when the link was asked for, else holds the tokens for the user's confirmation.
  bool acceptTokens(const std::string& access, const std::string& refresh, bool requested);

  struct Held {
    std::string access, refresh, email;
    int64_t expires = 0;
  };
  mutable std::mutex linkMu_;
  std::string pendingState_;
  int64_t pendingUntil_ = 0;
  std::optional<Held> held_;

  std::filesystem::path file_;
  std::shared_ptr<os::Secrets> secrets_;
  std::shared_ptr<ServiceClient> service_;
  ReportFn report_;
  std::shared_ptr<Clock> clock_;

  mutable std::shared_mutex mu_;
  AuthState state_;
  std::mutex saveMu_;     // one writer of auth.json at a time
  std::mutex refreshMu_;  // one refresh at a time
  TaskPool background_{1, 4};

  std::mutex pollerMu_;
  std::thread poller_;
  StopSignal stop_;
};

}  // namespace tulvo::online
