// Online services: the makers' service, the account, AI answers, self-update.
#include <unistd.h>

#include "app/app.hpp"
#include "core/logger.hpp"
#include "core/strutil.hpp"
#include "core/version.hpp"

namespace tulvo {

namespace fs = std::filesystem;

struct OnlineArea {
  std::shared_ptr<online::ServiceClient> service;
  std::unique_ptr<online::Auth> auth;
  fs::path chatsFile;
  std::mutex chatsMu;  // one writer of ai_chats.json at a time
  std::mutex releaseMu;
  UpdateInfo lastRelease;  // the record the last check read (its signature goes with the apply)
  std::unique_ptr<online::AIStreams> streams;  // answers in flight
};

void App::createOnline() {
  auto area = std::make_shared<OnlineArea>();
  area->service = std::make_shared<online::ServiceClient>(
      os_->http, [this] { return serviceUrl(settingsCopy()); });
  area->auth = std::make_unique<online::Auth>(
      opts_.dataDir / "auth.json", os_->secrets, area->service,
      [this](const std::string& severity, const std::string& message,
             const std::map<std::string, std::string>& meta) {
        reporter_->reportError(severity, message, meta);
      },
      clock_);
  area->chatsFile = opts_.dataDir / "ai_chats.json";
  // No payload: the page reads its own answers (ReadAIStream) when it hears of news.
  area->streams = std::make_unique<online::AIStreams>([this] {
    if (Shell* s = ctx_) s->emitEvent("ai-delta");
  });
  onlineArea_ = std::move(area);
}

void App::initAuth() {
  onlineArea_->auth->loadAuth();
  // Repeated at every start so the registration follows the executable when it moves.
  if (os_->urlScheme && !opts_.exePath.empty())
    (void)os_->urlScheme->registerScheme("tulvo", opts_.exePath);
}

void App::stopOnline() {
  if (!onlineArea_) return;
  onlineArea_->auth->stopPoller();
  onlineArea_->streams->stopAll();
}

std::string App::accessToken() const {
  return onlineArea_ ? onlineArea_->auth->accessToken() : std::string();
}

std::string App::renewAccessToken(const std::string& refused) {
  return onlineArea_ ? onlineArea_->auth->renewAfterUnauthorized(refused) : std::string();
}

// ---------------------------------------------------------------- account

// The page reads only loggedIn and email; the tokens never leave the back end.
std::optional<AuthState> App::getAuthState() {
  AuthState s = onlineArea_->auth->state();
  s.accessToken.clear();
  s.refreshToken.clear();
  return s;
}

Status App::signIn() {
  std::string url = onlineArea_->service->url(online::kPathLogin);
  if (url.empty()) return fail(online::kServiceNotConfigured);
  // The link back is accepted while this sign-in is pending (a service that echoes the state
  // value gets it checked too).
  url += "&state=" + onlineArea_->auth->beginSignIn();
  return os_->spawn->openDefault(url);
}

SignInConfirmation App::getSignInConfirmation() {
  SignInConfirmation c;
  if (auto email = onlineArea_->auth->awaitingConfirmation()) {
    c.pending = true;
    c.email = *email;
  }
  return c;
}

bool App::confirmSignIn(bool accept) {
  if (!onlineArea_->auth->confirmSignIn(accept)) return false;
  if (Shell* s = ctx_) s->emitEvent("auth-changed");
  return true;
}

void App::signOut() { onlineArea_->auth->signOut(); }

void App::handleDeepLink(std::string url) {
  bool signedIn = onlineArea_->auth->handleDeepLink(url);
  if (!signedIn && !onlineArea_->auth->awaitingConfirmation()) return;
  if (Shell* s = ctx_) {
    showWindow();
    // Not asked for here: the page shows the account and lets the user decide.
    s->emitEvent(signedIn ? "auth-changed" : "auth-confirm");
  }
}

void App::startDeepLinkPoller() {
  onlineArea_->auth->startPoller(opts_.dataDir / "deeplink.txt",
                                 [this](const std::string& link) { handleDeepLink(link); });
}

// ---------------------------------------------------------------- AI

std::vector<AIProvider> App::getAIProviders() { return online::aiProviders(); }

// The route the settings pick now: the direct provider with its API host, or the proxy.
online::DirectRoute App::directRoute() const {
  Settings s = settingsCopy();
  online::DirectRoute direct{s.aiProvider, "", s.aiKey};
  if (s.aiProvider == "openai") direct.baseUrl = openaiUrl(s);
  else if (s.aiProvider == "openrouter") direct.baseUrl = openrouterUrl(s);
  else if (s.aiProvider == "groq") direct.baseUrl = groqUrl(s);
  else direct.baseUrl = geminiUrl(s);
  return direct;
}

online::AskContext App::askContext() {
  return online::AskContext{*onlineArea_->service, *os_->http, accessToken(), directRoute(),
                            [this](const std::string& severity, const std::string& message,
                                   const std::map<std::string, std::string>& meta) {
                              reporter_->reportError(severity, message, meta);
                            }};
}

Result<std::string> App::askAI(std::string prompt) { return online::askAI(askContext(), prompt); }

Result<int64_t> App::askAIStream(std::string prompt) {
  // The job owns what it reads: the page may go while the answer runs.
  auto service = onlineArea_->service;
  auto http = os_->http;
  std::string token = accessToken();
  online::DirectRoute direct = directRoute();
  return onlineArea_->streams->start(
      [this, service, http, token, direct, prompt](const online::DeltaFn& onDelta,
                                                   const online::CancelledFn& cancelled) {
        online::AskContext ctx{*service, *http, token, direct,
                               [this](const std::string& severity, const std::string& message,
                                      const std::map<std::string, std::string>& meta) {
                                 reporter_->reportError(severity, message, meta);
                               }};
        return online::streamAI(ctx, prompt, onDelta, cancelled, aiStreamIdle_);
      });
}

AIStreamChunk App::readAIStream(int64_t id, int64_t from) {
  return onlineArea_->streams->read(id, from);
}

bool App::cancelAIStream(int64_t id) { return onlineArea_->streams->cancel(id); }

AIRoute App::getAIRoute() {
  AIRoute r;
  online::DirectRoute direct = directRoute();
  if (!direct.key.empty() && accessToken().empty()) {
    r.provider = direct.provider;
    r.name = online::providerLabel(direct.provider);
    r.model = online::providerModel(direct.provider);
    if (r.model.empty()) r.model = "gemini-2.5-flash";
  } else {
    r.provider = "proxy";
    r.name = "Tulvo AI";
  }
  return r;
}

std::string App::loadAIChats() { return online::loadAIChats(onlineArea_->chatsFile); }

Status App::saveAIChats(std::string jsonText) {
  std::lock_guard lk(onlineArea_->chatsMu);
  auto r = online::saveAIChats(onlineArea_->chatsFile, jsonText);
  // The failure is logged and also returned, so the page can tell the user.
  if (!r) writeLog(kError, "ai: saving the chats failed: %s", r.error().c_str());
  return r;
}

// ---------------------------------------------------------------- self-update

Result<std::variant<UpdateAvailable, UpToDate>> App::checkForUpdate() {
  UpdateInfo record;
  auto r = online::checkForUpdate(*onlineArea_->service, kVersion, &record);
  if (r) {
    std::lock_guard lk(onlineArea_->releaseMu);
    onlineArea_->lastRelease = record;
  }
  return r;
}

Status App::downloadAndApplyUpdate(std::string url, std::string sha256) {
  online::ApplyOptions o;
  o.exePath = opts_.exePath;
  std::error_code ec;
  o.tempDir = fs::temp_directory_path(ec);
  if (ec) o.tempDir = opts_.dataDir;
#ifdef _WIN32
  o.method = online::ReplaceMethod::Script;
#else
  o.method = online::ReplaceMethod::Rename;
#endif
  o.pid = int(::getpid());
  // The signature comes with the release record the check read, for the address it named.
  {
    std::lock_guard lk(onlineArea_->releaseMu);
    if (onlineArea_->lastRelease.downloadUrl == url)
      o.signature = onlineArea_->lastRelease.signature;
  }
  o.requireSignature = settingsCopy().requireUpdateSignature;
  auto r = online::downloadAndApply(
      *os_->http, *os_->spawn,
      [this](const std::string& severity, const std::string& message,
             const std::map<std::string, std::string>& meta) {
        reporter_->reportError(severity, message, meta);
      },
      url, sha256, o);
  if (!r) return r;
  forceQuit();
  return ok();
}

}  // namespace tulvo
