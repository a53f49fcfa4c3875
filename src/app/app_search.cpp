// Search and launch: the dispatcher, catalogue, history, blacklist and icons.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <thread>

#include "app/app.hpp"
#include "app/personal_area.hpp"
#include "core/env.hpp"
#include "core/i18n.hpp"
#include "core/logger.hpp"
#include "core/textcase.hpp"
#include "core/user_error.hpp"
#include "files/fileutils.hpp"
#include "personal/clipboard_api.hpp"
#include "search/appicon.hpp"
#include "search/fuzzy.hpp"
#include "search/launch.hpp"
#include "search/scan.hpp"
#include "search/search.hpp"
#include "search/text.hpp"
#include "tools/calc.hpp"
#include "tools/colorpicker.hpp"
#include "tools/converter.hpp"
#include "tools/currency.hpp"
#include "tools/dictionary.hpp"
#include "tools/emoji.hpp"
#include "tools/encoding.hpp"
#include "tools/palette.hpp"
#include "tools/process.hpp"
#include "tools/sysinfo.hpp"
#include "tools/textutils.hpp"
#include "tools/timeutils.hpp"
#include "tools/translate.hpp"
#include "tools/unicode.hpp"

namespace tulvo {

namespace fs = std::filesystem;

// Everything search and launch need, created once by App::searchArea(). The catalogue and engine
// lists are immutable and get swapped as whole pointers, so a running search keeps the lists it
// started with.
struct SearchArea {
  // Both guarded by App::appCacheMu_ and replaced together with App::appCache_.
  std::shared_ptr<const search::Catalogue> catalogue = search::Catalogue::build({});
  std::shared_ptr<const std::vector<search::SearchEngine>> engines =
      std::make_shared<std::vector<search::SearchEngine>>();

  // Shared with the warm-up thread and with the icon function of each search.
  std::shared_ptr<search::IconCache> icons;
  search::DispatcherTools tools;
  std::unique_ptr<search::Launcher> launcher;
  // One per process: its rate cache is shared by every search.
  std::shared_ptr<CurrencyConverter> currency;

  // Guards the thread handle below. preloadDone starts as true so that the first warm-up is let
  // through.
  std::mutex preloadMu;
  std::thread preload;
  std::shared_ptr<std::atomic<bool>> preloadDone = std::make_shared<std::atomic<bool>>(true);

  // Waits for a warm-up still running: destroying a joinable std::thread would end the whole
  // program.
  ~SearchArea() {
    std::lock_guard lk(preloadMu);
    if (preload.joinable()) preload.join();
  }
};

namespace {

std::vector<std::string> tempFolders() {
  std::vector<std::string> out;
  std::error_code ec;
  fs::path t = fs::temp_directory_path(ec);
  // If the system names no temporary folder, the list holds just the second entry.
  if (!ec) out.push_back(t.string());
  std::string local = envOr("LOCALAPPDATA", "");
  // With LOCALAPPDATA set this is its Temp folder; without it, as on Linux, /var/tmp.
  out.push_back(local.empty() ? std::string("/var/tmp") : (fs::path(local) / "Temp").string());
  return out;
}

// The entry types keep their symbol in differently named fields, so the caller passes a pointer to
// the field: EmojiEntry::emoji or UnicodeEntry::ch.
template <class Entry>
std::vector<search::SymbolRow> symbolRows(const std::vector<Entry>& entries,
                                          std::string Entry::* symbol) {
  std::vector<search::SymbolRow> rows;
  rows.reserve(entries.size());
  for (const auto& e : entries) rows.push_back({e.*symbol, e.name, e.keywords});
  return rows;
}

// Turns a parser's ok flag into an optional, the form the dispatcher works with; seconds and label
// are ignored when ok is false.
std::optional<search::ParsedDuration> parsed(bool ok, int64_t seconds, std::string label) {
  if (!ok) return std::nullopt;
  return search::ParsedDuration{seconds, std::move(label)};
}

// Clamps instead of wrapping: -5 becomes 0, and 3,000,000,000 becomes 2,147,483,647.
int toInt(int64_t v) { return int(std::clamp<int64_t>(v, 0, std::numeric_limits<int>::max())); }

}  // namespace

// The seams of the dispatcher: App's own methods and the tools of the other areas (see
// search/seams.hpp for what each member must answer). `personal` is App::personalArea_, read
// through personalManager on each call because start-up publishes it later.
// A flat table: one assignment per seam.
// NOLINTNEXTLINE(readability-function-size)
static search::DispatcherTools wireTools(App& app, const std::shared_ptr<PersonalArea>& personal,
                                         std::shared_ptr<CurrencyConverter> currency) {
  search::DispatcherTools t;
  // timers, reminders, passwords, notes
  t.parseTimerQuery = [](const std::string& q) {
    auto p = personal::parseTimerQuery(q);
    return parsed(p.ok, p.seconds, std::move(p.label));
  };
  t.parseReminderQuery = [](const std::string& q) {
    auto p = personal::parseReminderQuery(q);
    return parsed(p.ok, p.seconds, std::move(p.label));
  };
  t.formatDuration = [](int64_t s) { return formatDuration(s); };
  t.generatePassword = [](int length, bool symbols) {
    return personal::generatePassword(length, symbols).value_or("");
  };
  t.noteManagerExists = [&personal] {
    return personalManager(personal, &PersonalArea::notes) != nullptr;
  };

  // symbols
  t.searchEmoji = [](const std::string& q) {
    return symbolRows(searchEmoji(q), &EmojiEntry::emoji);
  };
  t.searchUnicode = [](const std::string& q) {
    return symbolRows(searchUnicode(q), &UnicodeEntry::ch);
  };

  // text and encoding
  t.testRegex = [](const std::string& pattern, const std::string& subject) {
    return testRegex(pattern, subject);
  };
  t.wordCount = [](const std::string& text) {
    TextStats s = wordCount(text);
    return search::TextStats{toInt(s.words), toInt(s.chars), toInt(s.lines)};
  };
  t.caseConvert = [](const std::string& mode, const std::string& text) {
    return caseConvert(mode, text);
  };
  t.generateUUID = [] { return generateUUID(); };
  t.parseBaseConvert = [](const std::string& q) {
    return parseBaseConvert(q).value_or(std::vector<Item>{});
  };
  t.parseHash = [](const std::string& q) { return parseHash(q).value_or(std::vector<Item>{}); };
  t.parseURLEncode = [](const std::string& q) {
    return parseURLEncode(q).value_or(std::vector<Item>{});
  };
  t.parseBase64 = [](const std::string& q) { return parseBase64(q).value_or(std::vector<Item>{}); };

  // dates
  t.parseTimezone = [&app](const std::string& l) { return parseTimezone(l, app.clock()); };
  t.parseDateCalc = [&app](const std::string& l) { return parseDateCalc(l, app.clock()); };

  // maths, conversion, colours
  t.tryQuickMath = [](const std::string& q) -> std::optional<search::QuickMathAnswer> {
    auto m = tryQuickMath(q);
    if (!m) return std::nullopt;
    return search::QuickMathAnswer{std::move(m->result), std::move(m->description)};
  };
  t.tryCalc = [&app](const std::string& q) -> std::optional<search::CalcResult> {
    auto a = tryCalcAnswer(q, app.settingFlag(&Settings::calcDegrees));
    if (!a) return std::nullopt;
    return search::CalcResult{std::move(a->result), a->degrees};
  };
  if (currency)
    t.tryCurrency = [currency](const std::string& q) -> std::optional<search::CurrencyAnswer> {
      auto c = currency->tryCurrency(q);
      if (!c) return std::nullopt;
      return search::CurrencyAnswer{std::move(c->from), std::move(c->to), std::move(c->result),
                                    c->amount, std::move(c->error)};
    };
  t.tryConvert = [](const std::string& q) -> std::optional<search::UnitAnswer> {
    auto u = tryConvert(q);
    if (!u) return std::nullopt;
    return search::UnitAnswer{std::move(u->from), std::move(u->to), std::move(u->result), u->input};
  };
  t.parseColor = [](const std::string& q) -> std::optional<search::ColorAnswer> {
    auto c = parseColor(q);
    if (!c) return std::nullopt;
    return search::ColorAnswer{std::move(c->hex), std::move(c->rgb), std::move(c->hsl),
                               std::move(c->name)};
  };
  t.colorPalette = [](const std::string& p) {
    return generateColorPalette(p).value_or(std::vector<Item>{});
  };

  // translation (the service addresses are read per query: a settings change applies at once)
  t.parseTranslateQuery = [](const std::string& q) -> std::optional<search::TranslateRequest> {
    auto p = tulvo::parseTranslateQuery(q);
    if (!p) return std::nullopt;
    return search::TranslateRequest{std::move(p->from), std::move(p->to), std::move(p->text)};
  };
  t.translate = [&app](const search::TranslateRequest& r) {
    // A target named in words: the source is detected, which only the prefix form's service does.
    if (r.from == "auto")
      return tulvo::translateDetected(*app.os().http, googleTranslateUrl(app.settingsCopy()), r.to,
                                      r.text);
    return tulvo::translate(*app.os().http, translateUrl(app.settingsCopy()), r.from, r.to, r.text);
  };
  t.tryTranslate = [&app](const std::string& q) -> std::optional<search::TranslateAnswer> {
    auto r = tulvo::tryTranslate(*app.os().http, googleTranslateUrl(app.settingsCopy()), q);
    if (!r) return std::nullopt;
    return search::TranslateAnswer{std::move(r->sourceName), std::move(r->targetName),
                                   std::move(r->translation)};
  };

  t.defineWord = [&app](const std::string& word) {
    return tulvo::defineWord(*app.os().http, dictionaryUrl(app.settingsCopy()), word);
  };

  // files
  t.recentFiles = [&app] { return getRecentFiles(app.clock()); };

  // App's own methods
  t.networkItems = [&app] { return app.getNetworkItems(); };
  t.sysInfoItems = [&app] { return app.getSysInfoItems(); };
  t.batteryItems = [&app] { return batteryItems(app.os().battery.get()); };
  t.searchFiles = [&app](const std::string& q) { return app.searchFiles(q); };
  t.timers = [&app] {
    std::vector<search::TimerRow> rows;
    for (auto& r : app.getTimers())
      rows.push_back({std::move(r.id), std::move(r.label), r.remaining});
    return rows;
  };
  t.networkStats = [&app] { return app.networkStats(); };
  t.dnsLookup = [&app](const std::string& host) { return app.dnsLookup(host); };
  t.pingHost = [&app](const std::string& host) { return app.pingHost(host); };
  t.httpRequest = [&app](const std::string& method, const std::string& url) {
    return app.httpRequest(method, url);
  };
  t.diskUsage = [&app] { return app.diskUsage(); };
  t.startupItems = [&app] { return app.startupItems(); };
  t.tempStats = [&app] { return app.tempStats(); };
  t.searchServices = [&app](const std::string& s) { return app.searchServices(s); };
  t.searchEnvVars = [&app](const std::string& s) { return app.searchEnvVars(s); };
  t.portInfo = [&app](const std::string& port) { return app.portInfo(port); };
  t.processes = [&app] {
    std::vector<search::ProcessRow> rows;
    for (auto& p : app.getProcesses())
      rows.push_back({p.pid, std::move(p.name), std::move(p.memory), p.memRaw});
    return rows;
  };
  t.searchProcesses = [](const std::vector<search::ProcessRow>& rows, const std::string& q) {
    std::vector<ProcessInfo> in;
    for (const auto& r : rows) in.push_back({r.pid, r.name, r.memory, r.memRaw});
    std::vector<search::ProcessRow> out;
    for (auto& p : searchProcesses(in, q))
      out.push_back({p.pid, std::move(p.name), std::move(p.memory), p.memRaw});
    return out;
  };
  t.windowsUnavailable = [&app]() -> std::string {
    if (!app.os().windows) return os::kWindowsUnavailable;
    auto r = app.os().windows->list();
    return !r && r.error() == os::kWindowsUnavailable ? r.error() : std::string();
  };
  t.pluginsListing = [&app] { return app.pluginsListing(); };
  t.searchPlugins = [&app](const std::string& q) { return app.searchPlugins(q); };
  t.windows = [&app] {
    std::vector<search::WindowRow> rows;
    for (auto& w : app.getActiveWindows())
      rows.push_back({std::move(w.title), w.hwnd, w.x, w.y, w.width, w.height});
    return rows;
  };
  return t;
}

static search::LaunchHooks wireLaunchHooks(App& app,
                                           const std::shared_ptr<PersonalArea>& personal) {
  search::LaunchHooks h;
  // A copy is always text, and the program's own write (generated passwords included) is never
  // recorded in the history.
  h.setClipboardText = [&app](const std::string& text) -> Status { return app.copyText(text); };
  h.createSnippet = [&personal](const std::string& name, const std::string& content,
                                const std::string& keyword) -> Status {
    auto snippets = personalManager(personal, &PersonalArea::snippets);
    if (!snippets) return fail("snippets unavailable");
    auto s = snippets->create(name, content, keyword);
    return s ? ok() : fail(s.error());
  };
  // A refusal the page would read from the answer (too many timers) is the launch's error too,
  // and so is the empty answer of a manager that is absent.
  auto statusOf = [](const auto& r, const char* absent) -> Status {
    if (!r) return fail(r.error());
    if (!*r) return fail(absent);
    if (auto* f = std::get_if<Failure>(&**r)) return fail(f->error);
    return ok();
  };
  h.startTimer = [&app, statusOf](int s, const std::string& label) {
    return statusOf(app.startTimer(s, label), "timers unavailable");
  };
  h.addReminder = [&app, statusOf](int s, const std::string& label) {
    return statusOf(app.addReminder(s, label), "reminders unavailable");
  };
  h.createNote = [&app, &personal](const std::string& content) -> Status {
    if (!personalManager(personal, &PersonalArea::notes)) return fail("notes unavailable");
    auto note = app.createNote(content);
    return note ? ok() : fail(note.error());
  };
  h.noteContent = [&app](const std::string& id) -> std::optional<std::string> {
    for (auto& n : app.getNotes())
      if (n.id == id) return std::move(n.content);
    return std::nullopt;
  };
  h.runPluginAction = [&app](const std::string& k, const std::string& a) {
    return app.runPlugin(k, a);
  };
  h.startPluginAction = [&app](const std::string& k, const std::string& a) {
    return app.startPluginAction(k, a);
  };
  h.focusWindow = [&app](int64_t hwnd) -> Status {
    if (!app.os().windows) return fail(os::kWindowsUnavailable);
    return app.os().windows->focus(hwnd);
  };
  h.killProcess = [&app](uint32_t pid) { return app.killProcess(pid); };
  h.resizeImage = [&app](const std::string& path, int w, int hh) {
    return app.resizeImage(path, w, hh);
  };
  h.cleanTempDir = [&app](const std::string& folder) { return app.cleanTempDir(folder); };
  h.toggleStartup = [&app](const std::string& id) { return app.toggleStartup(id); };
  h.captureScreen = [&app]() -> Status {
    auto shot = app.captureScreen();
    if (!shot) return fail("screen capture unavailable");
    if (auto* f = std::get_if<Failure>(&*shot)) return fail(f->error);
    return ok();
  };
  h.captureSnip = [&app] { return app.captureSnip(); };
  if (app.os().displays)
    h.setAllBrightness = [&app](int level) -> Status {
      auto monitors = app.getMonitors();
      if (monitors.empty()) return fail("no display here lets its brightness be set");
      for (const auto& m : monitors)
        if (!app.setBrightness(m.index, level))
          return fail(m.name + " did not take the brightness level");
      return ok();
    };
  h.trackAppUsage = [&app](const std::string& name) { app.trackAppUsage(name); };
  h.askBeforeDangerous = [&app] { return app.settingFlag(&Settings::confirmDangerous); };
  if (auto dialog = app.os().confirm)
    h.confirm = [dialog](const std::string& message) { return dialog->confirm(message); };
  if (auto apps = app.os().apps)
    h.openApp = [apps](const std::string& id) { return apps->openApp(id); };
  if (auto volume = app.os().volume) {
    h.changeVolume = [volume](os::VolumeChange c) { return os::changeVolume(*volume, c); };
    h.setMuted = [volume](bool on) { return os::changeMute(*volume, on); };
  }
  if (auto wifi = app.os().wifi)
    h.switchWifi = [wifi](bool on) { return os::switchWifi(*wifi, on); };
  if (auto focus = app.os().focusAssist)
    h.setDoNotDisturb = [focus](bool on) { return focus->set(on); };
  return h;
}

bool App::settingFlag(bool Settings::* flag) const {
  std::shared_lock lk(settingsMu_);
  return settings_.*flag;
}

// Creates the area on first use. Most calls find it under the shared lock and do not block each
// other. Since it locks appCacheMu_ itself, it must never be called by a thread that already holds
// that mutex.
std::shared_ptr<SearchArea> App::searchArea() {
  {
    std::shared_lock lk(appCacheMu_);
    if (searchArea_) return searchArea_;
  }
  std::unique_lock lk(appCacheMu_);
  // Tested again because another thread may have created the area between the two locks.
  if (!searchArea_) {
    auto a = std::make_shared<SearchArea>();
    a->icons = std::make_shared<search::IconCache>(os_->icons);
    a->currency = std::make_shared<CurrencyConverter>(
        os_->http, clock_, [this] { return exchangeRateUrl(settingsCopy()); });
    // Runs under the exclusive lock, which is possible because wiring just stores functions: one
    // that called back into searchArea() now would block for good.
    a->tools = wireTools(*this, personalArea_, a->currency);
    search::LaunchConfig cfg;
    // The variables differ by system. With HOME=/home/u and no others set, appData is empty,
    // userProfile is /home/u and configHome is /home/u/.config.
    cfg.paths.appData = envOr("APPDATA", "");
    cfg.paths.userProfile = envOr("USERPROFILE", envOr("HOME", ""));
    cfg.paths.configHome = envOr("XDG_CONFIG_HOME", envOr("HOME", "") + "/.config");
    // The folders the launcher may clean: the system module's list if there is one, otherwise the
    // simple list from tempFolders().
    cfg.tempFolders = os_->system ? cleanableTempFolders() : tempFolders();
    a->launcher = std::make_unique<search::Launcher>(*os_->spawn, std::move(cfg),
                                                     wireLaunchHooks(*this, personalArea_));
    searchArea_ = a;
  }
  return searchArea_;
}

void App::startSearchEngines() {
  // Fetched before the lock below, which searchArea() needs too.
  auto area = searchArea();
  auto engines =
      std::make_shared<const std::vector<search::SearchEngine>>(search::defaultSearchEngines());
  // The list is already built; the lock just covers the pointer swap. Until this runs, searches
  // use the empty engine list.
  std::unique_lock lk(appCacheMu_);
  area->engines = engines;
}

void App::trackAppUsage(const std::string& name) {
  editSettingsInBackground([&](Settings& s) {
    // A name not seen before starts at zero, so its first use gives 1.
    s.appUsage[name] += 1;
    return true;
  });
}

std::vector<Item> App::search(std::string query, std::string lang) {
  // A call without a language (a script) answers in English and leaves the page's as it was.
  i18n::Lang l = i18n::langFromCode(lang).value_or(i18n::Lang::en);
  if (!lang.empty()) i18n::setDefaultLang(l);
  i18n::LangScope scope(l);
  auto area = searchArea();
  std::string t(search::trimUnicode(query));
  search::SearchContext ctx;
  {
    std::shared_lock lk(appCacheMu_);
    ctx.catalogue = area->catalogue;
    ctx.engines = area->engines;
  }
  {
    std::shared_lock lk(settingsMu_);
    ctx.hiddenTabs = settings_.hiddenTabs;
    ctx.blacklist = settings_.searchBlacklist;
    // Quick actions may carry icons: copied only for the query that lists the pins.
    if (t.size() <= 6) {
      std::string l = lowerKeepingInvalid(t);
      if (l == "pins" || l == "pinned") ctx.quickActions = settings_.quickActions;
    }
    if (t.empty()) {
      ctx.history = settings_.searchHistory;
      ctx.usage = settings_.appUsage;
    }
    ctx.weatherHost = search::hostOf(weatherUrl(settings_));
  }
  ctx.icon = [icons = area->icons](const std::string& p) { return icons->extractAppIcon(p); };
  if (t.empty()) return search::dispatch(t, ctx, area->tools);
  auto done = measureTime("search:" + t);
  auto out = search::dispatch(t, ctx, area->tools);
  done();
  return out;
}

Result<search::Launched> App::launch(Item item) {
  auto r = searchArea()->launcher->launch(item);
  // A program that is not installed, or a service out of reach, is told in the user's words
  // (the system's text goes to the log); the launcher's own messages stay as they are.
  if (!r && classifyFailure(r.error()) != FailureKind::other)
    return fail(userFailure("launch", r.error()));
  return r;
}

void App::showInExplorer(std::string path) { searchArea()->launcher->showInExplorer(path); }

Status App::openFolder(const std::string& folder) {
  return searchArea()->launcher->openFolder(folder);
}

// Scans and builds without a lock, so searches go on with the old catalogue. Returns the number of
// items found, zero without an application source.
int App::refresh() {
  auto area = searchArea();
  std::vector<Item> items = os_->apps ? search::scanAll(*os_->apps) : std::vector<Item>{};
  // Copies the items, and has to come before the next line, which moves them away.
  auto fresh = std::make_shared<const std::vector<Item>>(items);
  auto cat = search::Catalogue::build(std::move(items));
  // Both pointers change under one exclusive lock, so appCache_ and the catalogue always stem from
  // the same scan.
  std::unique_lock lk(appCacheMu_);
  appCache_ = fresh;
  area->catalogue = cat;
  return int(appCache_->size());
}

Status App::blacklistResult(std::string path) {
  auto saved = changeSettings([&](Settings& s) {
    // Runs on the settings inside changeSettings; the caller receives just the error if saving
    // fails, not the changed settings.
    search::addBlacklistEntry(s.searchBlacklist, path);
    return ok();
  });
  return saved ? ok() : fail(saved.error());
}

Status App::resetBlacklist() {
  auto saved = changeSettings([](Settings& s) {
    s.searchBlacklist.clear();
    return ok();
  });
  return saved ? ok() : fail(saved.error());
}

bool App::isBlacklisted(std::string path) {
  std::shared_lock lk(settingsMu_);
  const auto& b = settings_.searchBlacklist;
  // Compares the whole path exactly, case included: "/opt/App" does not match "/opt/app".
  return std::find(b.begin(), b.end(), path) != b.end();
}

Status App::addSearchHistory(std::string query) {
  auto saved = changeSettings([&](Settings& s) {
    search::addHistoryEntry(s.searchHistory, query);
    return ok();
  });
  return saved ? ok() : fail(saved.error());
}

std::vector<std::string> App::getSearchHistory() {
  std::shared_lock lk(settingsMu_);
  // The copy is made before the lock is released, so the caller's list is its own.
  return settings_.searchHistory;
}

std::vector<search::SearchEngine> App::getSearchEngines() {
  auto area = searchArea();
  std::shared_lock lk(appCacheMu_);
  // Copies the list for the page while the lock keeps the pointer from being swapped.
  return *area->engines;
}

std::string App::getAppIcon(std::string path) { return searchArea()->icons->extractAppIcon(path); }

void App::preloadIcons() {
  auto area = searchArea();
  std::vector<std::string> paths;
  {
    // Just the paths are gathered under the lock; loading the icons happens later on the thread.
    // Items of other categories or without a path are skipped.
    std::shared_lock lk(appCacheMu_);
    for (const auto& it : *appCache_)
      if (it.category == "app" && !it.path.empty()) paths.push_back(it.path);
  }
  // Keeps two callers from both seeing a finished warm-up and starting two threads.
  std::lock_guard lk(area->preloadMu);
  if (!area->preloadDone->load()) return;  // a warm-up is still running
  // A finished thread must still be joined: assigning to a joinable std::thread ends the program.
  // The wait is short, since the flag is the last thing the thread sets.
  if (area->preload.joinable()) area->preload.join();
  // Cleared before the thread starts. Done afterwards, it could overwrite the true of a thread
  // that finished quickly, and no later warm-up would ever run.
  area->preloadDone->store(false);
  area->preload =
      std::thread([icons = area->icons, done = area->preloadDone, paths = std::move(paths)] {
        // The thread works on captured copies of the pointers and paths and touches neither App
        // nor the area.
        icons->preload(paths);
        std::fprintf(stdout, "Tulvo: icon preload complete (parallel)\n");
        std::fflush(stdout);
        done->store(true);
      });
}

}  // namespace tulvo
