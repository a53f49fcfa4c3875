#include "app/app.hpp"

#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "core/logger.hpp"
#include "core/strutil.hpp"
#include "core/version.hpp"

namespace tulvo {

// store_ is built from opts_ and os_, so both must stay declared before it in the class.
App::App(std::shared_ptr<os::Os> os, std::shared_ptr<Clock> clock, Settings settings,
         AppOptions opts)
    : os_(std::move(os)),
      clock_(std::move(clock)),
      opts_(std::move(opts)),
      store_(opts_.dataDir, *os_->drives, *os_->secrets),
      settings_(std::move(settings)) {
  pendingLinks_ = opts_.deepLinks;
  createOnline();
  // The address and token are fetched through callbacks rather than stored, so the reporter can
  // follow a settings change or a new sign-in.
  reporter_ = std::make_unique<ErrorReporter>(
      os_->http, [this] { return serviceUrl(settingsCopy()); }, [this] { return accessToken(); },
      [this](const std::string& refused) { return renewAccessToken(refused); });
  // Everything is saved by the time this runs, often on a thread other than main's while the
  // shell's threads still run: static destructors must not race them, so end at once.
  onExit_ = [](int code) {
    std::fflush(nullptr);
    std::_Exit(code);
  };
  store_.setSensitivePin(personal::isSensitiveContent);
  registerMethods();
}

App::~App() {
  firstAnswer_.stop();
  if (startupThread_.joinable()) startupThread_.join();
  // The areas' loops read the live settings and call back into App: end them while App is whole.
  stopBackground();
  stopOnline();
  // Plugin actions still running report into the areas below: they stop reporting first.
  stopPluginReports();
  clipboardArea_.reset();
  filesArea_.reset();
  personalArea_.reset();
  desktopArea_.reset();
  toolsArea_.reset();
  searchArea_.reset();
  background_.drain();
}

namespace {
// The page of the call running on this thread (set by callFromPage); none outside page calls.
thread_local const std::string* tCallerPage = nullptr;
}  // namespace

const std::string& callerPage() {
  static const std::string kNone;
  return tCallerPage ? *tCallerPage : kNone;
}

Result<json> App::callFromPage(const std::string& page, const std::string& method,
                               const json& args) {
  const std::string* outer = tCallerPage;
  tCallerPage = &page;
  auto r = table_.call(method, args);
  tCallerPage = outer;
  if (!answered_.load(std::memory_order_relaxed) && !answered_.exchange(true)) firstAnswer_.stop();
  return r;
}

bool App::vaultOpenHere() {
  // Callers that are no page share the single entry "".
  std::lock_guard lk(vaultPagesMu_);
  return vaultPages_.contains(callerPage());
}

void App::vaultOpenedHere() {
  std::lock_guard lk(vaultPagesMu_);
  vaultPages_.insert(callerPage());
}

// lockVault() takes no page argument, so the departed page is made the caller while it runs.
void App::pageGone(const std::string& page) {
  const std::string* outer = tCallerPage;
  tCallerPage = &page;
  lockVault();
  tCallerPage = outer;
}

void App::setExitHandler(std::function<void(int)> onExit) { onExit_ = std::move(onExit); }

Settings App::settingsCopy() const {
  std::shared_lock lk(settingsMu_);
  return settings_;
}

void App::saveSettingsInBackground() {
  // The copy is taken when the task runs: a save queued behind a newer one never writes older
  // settings over it. Nobody waits for it, so a failure is logged; the next change saves again.
  background_.submit([this] {
    // Without this lock the task could write a value that changeSettings() is about to take back
    // after a failed save.
    std::lock_guard saving(settingsSaveMu_);
    if (auto st = store_.save(settingsCopy()); !st)
      writeLog(kError, "settings: save failed: %s", st.error().c_str());
  });
}

// `edit` runs with both settings mutexes held, so it must not call settingsCopy() or another
// settings change: neither mutex can be taken twice by one thread.
Result<Settings> App::changeSettings(const std::function<Status(Settings&)>& edit) {
  // One change and its save at a time, so a failed save can put back exactly what it changed.
  std::lock_guard saving(settingsSaveMu_);
  Settings before, after;
  {
    // Held for the edit only, not for the save, so readers do not wait for the disk. They may
    // briefly see a value that a failed save then takes back.
    std::unique_lock lk(settingsMu_);
    before = settings_;
    if (auto st = edit(settings_); !st) {
      // The edit may have changed some fields before it failed, so the whole record is restored.
      settings_ = std::move(before);
      return fail(st.error());
    }
    if (settings_ == before) return settings_;  // nothing changed: nothing to save
    after = settings_;
  }
  if (auto st = store_.save(after); !st) {
    std::unique_lock lk(settingsMu_);
    // Restoring the whole record loses nobody else's change, because settingsSaveMu_ has been held
    // since `before` was taken.
    settings_ = std::move(before);
    return fail(st.error());
  }
  return after;
}

// Unlike changeSettings(), a failed save leaves the change live. Both locks are released before
// the save is queued, since the task takes them itself.
void App::editSettingsInBackground(const std::function<bool(Settings&)>& edit) {
  bool changed;
  {
    std::lock_guard saving(settingsSaveMu_);
    std::unique_lock lk(settingsMu_);
    changed = edit(settings_);
  }
  if (changed) saveSettingsInBackground();
}

// ---------------------------------------------------------------- lifecycle

void App::faultPoint(int step) {
  if (holdStep_ == step && hold_) hold_();
  if (faultStep_ == step)
    throw std::runtime_error("injected fault in step " + std::to_string(step));
}

bool App::guarded(const std::function<void()>& steps) {
  try {
    steps();
    return true;
  } catch (const std::exception& e) {
    writeLog(kError, "PANIC in startup: %s", e.what());
    std::fprintf(stderr, "Tulvo: recovered from panic in startup: %s\n", e.what());
  } catch (...) {
    writeLog(kError, "PANIC in startup: %s", "unknown fault");
    std::fprintf(stderr, "Tulvo: recovered from panic in startup: %s\n", "unknown fault");
  }
  return false;
}

void App::startup(Shell* ctx) {
  firstAnswer_.stop();  // nothing answers calls before this returns: no step waits for one
  startingUp_ = true;
  if (guarded([&] {
        ctx_ = ctx;
        openLogStep();
      }))
    guarded([this] { laterSteps(); });
  endStartup();
}

void App::startupInBackground(Shell* ctx) {
  startingUp_ = true;
  if (!guarded([&] {
        ctx_ = ctx;
        openLogStep();
      })) {
    endStartup();
    return;
  }
  startupThread_ = std::thread([this] {
    guarded([this] { laterSteps(); });
    endStartup();
  });
}

void App::waitForStartup() {
  while (!startupEnded_.waitFor(std::chrono::hours(1))) {}
}

void App::resultsChanged() {
  if (Shell* s = ctx_) s->emitEvent("results-changed");
}

void App::waitForFirstAnswer() {
  // A moment is enough for the page's first calls; a server nobody calls starts them anyway.
  (void)firstAnswer_.waitFor(std::chrono::seconds(2));
}

void App::openLogStep() {
  faultPoint(2);
  initLogger(opts_.dataDir, *clock_);
  if (auto note = takeSettingsLoadNote(); !note.empty()) writeLog(kError, "%s", note.c_str());
  // Reading a saved file index is the slowest thing a restart does: it starts now, beside the
  // steps, so the first file search after a restart waits for the load, not for the steps.
  preloadFiles();
}

void App::laterSteps() {
  faultPoint(3);
  initAuth();
  for (const auto& link : pendingLinks_) handleDeepLink(link);
  pendingLinks_.clear();
  startDeepLinkPoller();

  faultPoint(4);
  {
    auto stop = measureTime("app-scan");
    int n = refresh();
    stop();
    writeLog(kInfo, "Scanned %d apps", n);
  }
  resultsChanged();

  faultPoint(5);
  {
    bool startHidden = settingsCopy().startOnLogin;
    std::lock_guard lk(visMu_);
    // The shell answers while the steps run: a show or hide that came first stands.
    if (!windowChanged_) visible_ = !startHidden;
  }

  faultPoint(6);
  startClipboard();
  faultPoint(7);
  startTimers();
  faultPoint(8);
  openVault();
  faultPoint(9);
  loadPlugins();
  resultsChanged();
  faultPoint(10);
  startNotes();
  faultPoint(11);
  startReminders();
  faultPoint(12);
  startSearchEngines();
  faultPoint(13);
  startFiles();

  faultPoint(14);
  {
    (void)applyStartOnLogin(settingsCopy().startOnLogin);  // logged; start-up goes on
  }

  faultPoint(15);
  applyOverlayLook();
  faultPoint(16);
  startHotkey();
  faultPoint(17);
  waitForFirstAnswer();
  startTray();

  faultPoint(18);
  {
    std::shared_lock lk(appCacheMu_);
    std::fprintf(stdout, "Tulvo: scanned %zu items\n", appCache_->size());
    std::fflush(stdout);
  }
  faultPoint(19);
  preloadIcons();
}

void App::endStartup() {
  dropUnstartedFiles();
  startingUp_ = false;
  startupEnded_.stop();
  resultsChanged();
}

void App::stopBackground() {
  firstAnswer_.stop();  // a step waiting for the first call goes on, and finds the stop
  stopClipboard();
  stopFiles();
  stopTimers();
  stopReminders();
}

void App::domReady(Shell* ctx) {
  if (!ctx_) ctx_ = ctx;
  if (settingsCopy().startOnLogin) hideWindow();
}

bool App::visible() const {
  std::lock_guard lk(visMu_);
  return visible_;
}

// ---------------------------------------------------------------- window

void App::showWindow() {
  {
    std::lock_guard lk(visMu_);
    visible_ = true;
    windowChanged_ = true;
  }
  if (Shell* s = ctx_) {
    s->showWindow();
    s->setAlwaysOnTop(true);
  }
}

void App::hideWindow() {
  {
    std::lock_guard lk(visMu_);
    visible_ = false;
    windowChanged_ = true;
  }
  if (Shell* s = ctx_) s->hideWindow();
}

void App::toggleWindow() {
  // The window itself decides where the shell can tell: a window the user closed by other means
  // (the fallback browser's own close button) is shown again at once, not hidden a second time.
  std::optional<bool> real;
  if (Shell* s = ctx_) real = s->windowShown();
  bool was;
  {
    std::lock_guard lk(visMu_);
    if (real) visible_ = *real;
    was = visible_;
  }
  if (was) hideWindow();
  else showWindow();
}

void App::hide() { hideWindow(); }
// Only hides the window; forceQuit() ends the process.
void App::quit() { hideWindow(); }

void App::forceQuit() {
  std::call_once(quitOnce_, [this] {
    (void)store_.save(settingsCopy());
    closeLogger();
    stopBackground();
    stopOnline();
    removeTray();
    if (Shell* s = ctx_) s->quit();
    // The default exit handler skips destructors, so queued saves must finish before it runs.
    background_.drain();
    onExit_(0);
  });
}

// ---------------------------------------------------------------- settings and shell

std::string App::getVersion() { return kVersion; }

Settings App::getSettings() { return settingsCopy(); }

Status App::saveSettings(Settings s) {
  if (auto st = checkIndexMaxFiles(s); !st) return st;
  auto saved = changeSettings([&](Settings& live) {
    live = s;
    return ok();
  });
  if (!saved) return fail(saved.error());
  Status login = applyStartOnLogin(s.startOnLogin);
  limitClipboardHistory();
  return login;
}

Result<Settings> App::updateSettings(SettingsChanges changes) {
  if (!changes.fields.is_object())
    return fail("UpdateSettings: expected an object of settings fields");
  bool wasOnLogin = false;
  auto saved = changeSettings([&](Settings& live) -> Status {
    wasOnLogin = live.startOnLogin;
    auto merged = settingsFromJson(changes.fields, live);
    if (!merged) return fail(merged.error());
    if (auto st = checkIndexMaxFiles(*merged); !st) return st;
    live = std::move(*merged);
    return ok();
  });
  if (saved && saved->startOnLogin != wasOnLogin) {
    if (Status login = applyStartOnLogin(saved->startOnLogin); !login) return fail(login.error());
  }
  return saved;
}

Status App::applyStartOnLogin(bool on) {
  Status st = on ? os_->autostart->enable(opts_.exePath) : os_->autostart->disable();
  if (st) return st;
  writeLog(kError, "start on login: %s", st.error().c_str());
  return fail("settings saved, but start on login could not be changed: " + st.error());
}

std::vector<std::string> App::getAvailableDrives() {
  std::vector<std::string> out;
  for (const auto& d : os_->drives->indexRoots())
    out.push_back(d.label.empty() ? d.root : d.root + " (" + d.label + ")");
  return out;
}

bool App::isOnboardingDone() {
  std::shared_lock lk(settingsMu_);
  return settings_.onboardingDone;
}

Status App::completeOnboarding() {
  auto saved = changeSettings([](Settings& s) {
    s.onboardingDone = true;
    return ok();
  });
  return saved ? ok() : fail(saved.error());
}

std::vector<QuickAction> App::getQuickActions() {
  std::shared_lock lk(settingsMu_);
  return settings_.quickActions;
}

Status App::addQuickAction(std::string name, std::string icon, std::string category,
                           std::string path, std::string iconData) {
  auto saved = changeSettings([&](Settings& s) {
    // The path identifies an action. Adding a known path succeeds but keeps the old name and icon,
    // and changeSettings() then sees no difference and skips the save.
    for (const auto& q : s.quickActions)
      if (q.path == path) return ok();
    s.quickActions.push_back({name, icon, category, path, iconData});
    return ok();
  });
  return saved ? ok() : fail(saved.error());
}

Status App::removeQuickAction(std::string path) {
  auto saved = changeSettings([&](Settings& s) {
    // An unknown path removes nothing and still answers success.
    std::erase_if(s.quickActions, [&](const QuickAction& q) { return q.path == path; });
    return ok();
  });
  return saved ? ok() : fail(saved.error());
}

void App::reportFrontendError(std::string message, std::string stack) {
  reporter_->reportError("error", message, {{"source_detail", "frontend"}, {"stack", stack}});
}

}  // namespace tulvo
