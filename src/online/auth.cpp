#include "online/auth.hpp"

#include <cctype>

#include "base/dpapi.hpp"
#include "core/crypto.hpp"
#include "core/fileutil.hpp"
#include "core/logger.hpp"
#include "core/strutil.hpp"

namespace tulvo::online {

namespace fs = std::filesystem;

void readAuthState(const json& j, AuthState& s) {
  if (!j.is_object()) return;
  auto text = [&](const char* key, std::string& out) {
    auto it = j.find(key);
    if (it != j.end() && it->is_string()) out = it->get<std::string>();
  };
  text("accessToken", s.accessToken);
  text("refreshToken", s.refreshToken);
  text("email", s.email);
  auto it = j.find("loggedIn");
  if (it != j.end() && it->is_boolean()) s.loggedIn = it->get<bool>();
}

namespace {

// Percent-decoding; `plusIsSpace` for query components. False on a malformed escape, with the
// escape in `bad`.
bool unescape(std::string_view s, bool plusIsSpace, std::string& out, std::string& bad) {
  auto decoded = percentDecodeStrict(s, plusIsSpace, &bad);
  out = decoded.value_or("");
  return decoded.has_value();
}

struct ParsedUrl {
  std::string scheme, host, path;
  std::vector<std::pair<std::string, std::string>> query;
  std::string first(const std::string& key) const {
    for (const auto& [k, v] : query)
      if (k == key) return v;
    return "";
  }
};

// A URL split the way common URL parsers do it: the scheme lower-cased, the host as written, the
// path and query decoded. Error texts never repeat the URL (it may hold a code).
Result<ParsedUrl> parseUrl(std::string_view raw) {
  for (unsigned char c : raw)
    if (c < 0x20 || c == 0x7f) return fail("invalid control character in URL");
  ParsedUrl u;
  std::string_view rest = raw;
  if (auto hash = rest.find('#'); hash != std::string_view::npos) rest = rest.substr(0, hash);
  // Scheme: a letter, then letters, digits, "+", "-", "." up to ":".
  for (size_t i = 0; i < rest.size(); ++i) {
    char c = rest[i];
    if (std::isalpha((unsigned char)c)) continue;
    if (i > 0 && (std::isdigit((unsigned char)c) || c == '+' || c == '-' || c == '.')) continue;
    if (c == ':') {
      if (i == 0) return fail("missing protocol scheme");
      u.scheme = toLowerAscii(rest.substr(0, i));
      rest = rest.substr(i + 1);
    }
    break;
  }
  std::string_view rawQuery;
  if (auto q = rest.find('?'); q != std::string_view::npos) {
    rawQuery = rest.substr(q + 1);
    rest = rest.substr(0, q);
  }
  std::string bad;
  if (startsWith(rest, "//")) {
    rest.remove_prefix(2);
    size_t slash = rest.find('/');
    std::string_view authority = rest.substr(0, slash);
    rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    if (auto at = authority.rfind('@'); at != std::string_view::npos)
      authority = authority.substr(at + 1);
    for (char c : authority)
      if (c == ' ' || c == '<' || c == '>' || c == '"' || c == '{' || c == '}' || c == '|' ||
          c == '\\' || c == '^' || c == '`')
        return fail(strformat("invalid character \"%c\" in host name", c));
    if (!unescape(authority, false, u.host, bad)) return fail("invalid URL escape \"" + bad + "\"");
  } else if (!u.scheme.empty() && !startsWith(rest, "/")) {
    rest = {};  // an opaque form such as "tulvo:auth": no host, no path
  }
  if (!unescape(rest, false, u.path, bad)) return fail("invalid URL escape \"" + bad + "\"");
  for (const auto& pair : split(rawQuery, '&')) {
    if (pair.empty()) continue;
    size_t eq = pair.find('=');
    std::string k, v;
    // A pair with a malformed escape is dropped, as query readers do.
    if (!unescape(std::string_view(pair).substr(0, eq), true, k, bad)) continue;
    if (eq != std::string::npos && !unescape(std::string_view(pair).substr(eq + 1), true, v, bad))
      continue;
    u.query.emplace_back(std::move(k), std::move(v));
  }
  return u;
}

bool base64UrlDecode(std::string s, std::string& out) {
  for (char& c : s) {
    if (c == '+' || c == '/') return false;
    if (c == '-') c = '+';
    else if (c == '_') c = '/';
  }
  return base64Decode(s, out);
}

std::string textField(const json& j, const char* key) {
  auto it = j.find(key);
  return it != j.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

std::string extractEmailFromJWT(const std::string& token, int64_t nowUnix) {
  auto parts = split(token, '.');
  if (parts.size() != 3) return "";
  std::string payload = parts[1];
  if (payload.size() % 4 == 2) payload += "==";
  else if (payload.size() % 4 == 3) payload += "=";
  std::string decoded;
  if (!base64UrlDecode(payload, decoded)) return "";
  json j = json::parse(decoded, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return "";
  std::string email;
  int64_t exp = 0;
  if (auto it = j.find("email"); it != j.end()) {
    if (!it->is_string()) return "";
    email = it->get<std::string>();
  }
  if (auto it = j.find("exp"); it != j.end() && !it->is_null()) {
    if (!it->is_number()) return "";
    exp = it->is_number_float() ? int64_t(it->get<double>()) : it->get<int64_t>();
  }
  if (exp > 0 && exp < nowUnix) return "";
  return email;
}

Auth::Auth(fs::path authFile, std::shared_ptr<os::Secrets> secrets,
           std::shared_ptr<ServiceClient> service, ReportFn report, std::shared_ptr<Clock> clock)
    : file_(std::move(authFile)),
      secrets_(std::move(secrets)),
      service_(std::move(service)),
      report_(std::move(report)),
      clock_(std::move(clock)) {}

Auth::~Auth() {
  stopPoller();
  background_.drain();
}

void Auth::loadAuth() {
  auto raw = readFile(file_);
  if (!raw) return;
  auto plain = dpapiDecrypt(*secrets_, *raw);
  bool legacy = !plain;
  const std::string& bytes = plain ? *plain : *raw;
  json j = json::parse(bytes, nullptr, false);
  {
    std::unique_lock lk(mu_);
    if (!j.is_discarded()) readAuthState(j, state_);
  }
  // An older version wrote the file in plain text: protect it now.
  if (legacy && !j.is_discarded() && j.is_object())
    background_.submit([this] { (void)saveAuth(); });
}

Status Auth::saveAuth() {
  std::lock_guard save(saveMu_);
  std::string text;
  {
    std::shared_lock lk(mu_);
    text = recordToJson(state_).dump(2);
  }
  auto sealed = dpapiEncrypt(*secrets_, text);
  if (!sealed) {
    writeLog(kError, "auth: protect failed: %s", sealed.error().c_str());
    return fail("auth: protect failed: " + sealed.error());
  }
  auto w = atomicWriteFile(file_, *sealed, 0600);
  if (!w) writeLog(kError, "auth: save failed: %s", w.error().c_str());
  return w;
}

AuthState Auth::state() const {
  std::shared_lock lk(mu_);
  return state_;
}

std::string Auth::accessToken() const {
  std::shared_lock lk(mu_);
  return state_.accessToken;
}

bool Auth::handleDeepLink(const std::string& link) {
  if (link.size() > kMaxDeepLinkLength) {
    writeLog(kInfo, "auth: deep link URL too long (%d chars)", int(link.size()));
    return false;
  }
  auto u = parseUrl(link);
  if (!u) {
    writeLog(kInfo, "auth: invalid deep link URL: %s", u.error().c_str());
    return false;
  }
  if (u->scheme != "tulvo") {
    writeLog(kInfo, "auth: unexpected scheme: %s", u->scheme.c_str());
    return false;
  }
  if (u->host != "auth" || u->path != "/callback") {
    writeLog(kInfo, "auth: unexpected deep link path: %s%s", u->host.c_str(), u->path.c_str());
    return false;
  }
  // A sign-in the user started here accepts its link; any other link only offers its account.
  bool requested = false;
  {
    std::string state = u->first("state");
    std::lock_guard lk(linkMu_);
    bool pending = !pendingState_.empty() && clock_->unixSeconds() <= pendingUntil_;
    if (!state.empty() && (!pending || state != pendingState_)) {
      writeLog(kInfo, "auth: sign-in link does not match a pending sign-in");
      return false;
    }
    requested = pending;
  }
  if (std::string code = u->first("code"); !code.empty()) {
    auto tokens = exchangeCode(code);
    if (!tokens) {
      writeLog(kInfo, "auth: code exchange failed: %s", tokens.error().c_str());
      if (report_) report_("error", "auth code exchange failed: " + tokens.error(), {});
      return false;
    }
    if (!acceptTokens(tokens->access, tokens->refresh, requested)) return false;
    writeLog(kInfo, "auth: authenticated via code exchange, email=%s", state().email.c_str());
    return true;
  }
  if (std::string token = u->first("token"); !token.empty()) {
    if (split(token, '.').size() != 3) {
      writeLog(kInfo, "auth: invalid JWT format");
      return false;
    }
    if (!acceptTokens(token, u->first("refresh"), requested)) return false;
    writeLog(kInfo, "auth: legacy deep link, email=%s", state().email.c_str());
    return true;
  }
  writeLog(kInfo, "auth: deep link missing code");
  return false;
}

bool Auth::handleLegacyDeepLink(const std::string& token, const std::string& refresh) {
  if (split(token, '.').size() != 3) {
    writeLog(kInfo, "auth: invalid JWT format");
    return false;
  }
  signIn(token, refresh);
  writeLog(kInfo, "auth: legacy deep link, email=%s", state().email.c_str());
  return true;
}

std::string Auth::beginSignIn() {
  uint8_t b[16] = {};
  (void)crypto::randomBytes(b, sizeof b);
  std::string state;
  for (uint8_t c : b) state += strformat("%02x", c);
  std::lock_guard lk(linkMu_);
  pendingState_ = state;
  pendingUntil_ = clock_->unixSeconds() + kSignInWindowSeconds;
  held_.reset();
  return state;
}

bool Auth::acceptTokens(const std::string& access, const std::string& refresh, bool requested) {
  {
    std::lock_guard lk(linkMu_);
    if (!requested) {
      std::string email = extractEmailFromJWT(access, clock_->unixSeconds());
      held_ = Held{access, refresh, email, clock_->unixSeconds() + kConfirmWindowSeconds};
      writeLog(kInfo,
               "auth: no sign-in was started here; the link's account (%s) waits for "
               "confirmation",
               email.empty() ? "no e-mail" : email.c_str());
      return false;
    }
    pendingState_.clear();  // one link per sign-in
    held_.reset();
  }
  signIn(access, refresh);
  return true;
}

std::optional<std::string> Auth::awaitingConfirmation() const {
  std::lock_guard lk(linkMu_);
  if (!held_ || clock_->unixSeconds() > held_->expires) return std::nullopt;
  return held_->email;
}

bool Auth::confirmSignIn(bool accept) {
  Held h;
  {
    std::lock_guard lk(linkMu_);
    if (!held_ || clock_->unixSeconds() > held_->expires) {
      held_.reset();
      return false;
    }
    h = std::move(*held_);
    held_.reset();
  }
  if (!accept) {
    writeLog(kInfo, "auth: the user declined the link's account");
    return false;
  }
  signIn(h.access, h.refresh);
  writeLog(kInfo, "auth: signed in after confirmation, email=%s", state().email.c_str());
  return true;
}

void Auth::signIn(const std::string& access, const std::string& refresh) {
  std::string email = extractEmailFromJWT(access, clock_->unixSeconds());
  {
    std::unique_lock lk(mu_);
    state_.accessToken = access;
    state_.refreshToken = refresh;
    state_.loggedIn = true;
    if (!email.empty()) state_.email = email;
  }
  (void)saveAuth();
}

Result<TokenPair> Auth::exchangeCode(const std::string& code) {
  json body = {{"code", code}};
  auto r = service_->postJson(kPathExchange, body.dump(), kAuthTimeout);
  if (!r) return fail("request failed: " + r.error());
  if (r->status != 200) return fail(strformat("exchange failed with status %d", r->status));
  json j = json::parse(r->body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return fail("invalid response");
  TokenPair t{textField(j, "accessToken"), textField(j, "refreshToken")};
  // A 200 without an access token cannot sign anyone in.
  if (t.access.empty()) return fail("invalid response");
  return t;
}

TokenPair Auth::refreshAccessToken(const std::string& refresh) {
  json body = {{"refresh_token", refresh}};
  auto r = service_->postJson(kPathRefresh, body.dump(), kAuthTimeout);
  if (!r) {
    writeLog(kInfo, "auth: refresh request failed: %s", r.error().c_str());
    return {};
  }
  if (r->status != 200) {
    writeLog(kInfo, "auth: refresh returned %d", r->status);
    return {};
  }
  json j = json::parse(r->body, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return {};
  return {textField(j, "access_token"), textField(j, "refresh_token")};
}

std::string Auth::renewAfterUnauthorized(const std::string& refused) {
  std::lock_guard one(refreshMu_);
  std::string refresh;
  {
    std::shared_lock lk(mu_);
    if (!state_.accessToken.empty() && state_.accessToken != refused) return state_.accessToken;
    if (state_.accessToken.empty() || state_.refreshToken.empty()) return "";
    refresh = state_.refreshToken;
  }
  writeLog(kInfo, "auth: access token expired, attempting refresh");
  TokenPair t = refreshAccessToken(refresh);
  if (t.access.empty()) {
    writeLog(kInfo, "auth: refresh failed, clearing auth");
    signOut();
    return "";
  }
  {
    std::unique_lock lk(mu_);
    state_.accessToken = t.access;
    if (!t.refresh.empty()) state_.refreshToken = t.refresh;
  }
  (void)saveAuth();
  return t.access;
}

void Auth::signOut() {
  {
    std::unique_lock lk(mu_);
    state_ = AuthState{};
  }
  std::lock_guard save(saveMu_);
  std::error_code ec;
  fs::remove(file_, ec);
}

void Auth::startPoller(fs::path handOverFile, std::function<void(const std::string&)> onLink) {
  std::lock_guard lk(pollerMu_);
  if (poller_.joinable() || stop_.stopped()) return;
  poller_ = std::thread([this, file = std::move(handOverFile), onLink = std::move(onLink)] {
    using namespace std::chrono;
    auto fastUntil = clock_->monotonic() + seconds(30);
    for (;;) {
      auto wait = clock_->monotonic() < fastUntil ? milliseconds(500) : milliseconds(3000);
      if (stop_.waitFor(wait)) return;
      auto text = readFile(file);
      if (!text) continue;
      std::error_code ec;
      fs::remove(file, ec);
      std::string link(trim(*text));
      if (link.empty()) continue;
      onLink(link);
      fastUntil = clock_->monotonic() + seconds(10);
    }
  });
}

void Auth::stopPoller() {
  stop_.stop();
  std::lock_guard lk(pollerMu_);
  if (poller_.joinable()) poller_.join();
}

}  // namespace tulvo::online
