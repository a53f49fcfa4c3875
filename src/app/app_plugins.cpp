// Plugins: script plugins (the dispatcher's keywords and the launcher's actions) and page plugins
// (their files, storage, notifications and web requests). Both live from start-up step 9 on.
#include <mutex>

#include "app/app.hpp"
#include "app/personal_area.hpp"
#include "core/fileutil.hpp"
#include "core/logger.hpp"
#include "core/strutil.hpp"
#include "core/textcase.hpp"
#include "plugins/page_plugins.hpp"
#include "plugins/script_plugins.hpp"

namespace tulvo {

// Both halves are built and published as one object, so a caller never finds one without the
// other.
struct PluginsArea {
  std::shared_ptr<plugins::ScriptPlugins> scripts;
  std::shared_ptr<plugins::PagePlugins> pages;
};

namespace {

std::mutex gPluginsMu;  // guards App::pluginsArea_, published by start-up while page calls run

// Limits for a page plugin's request: 524,288 bytes is 512 KiB, and the request may take ten
// seconds.
constexpr size_t kFetchMaxBytes = 524'288;
constexpr std::chrono::milliseconds kFetchLimit{10'000};
constexpr const char* kFetchAgent = "Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36";

// Built through the JSON library so that quotes and backslashes in the text are escaped.
std::string errorObject(const std::string& text) { return json{{"error", text}}.dump(); }

}  // namespace

// Copies the pointer under the lock, so the area stays alive while the caller uses it. Null until
// loadPlugins has published it.
static std::shared_ptr<PluginsArea> loadArea(const std::shared_ptr<PluginsArea>& slot) {
  std::lock_guard lk(gPluginsMu);
  return slot;
}

void App::loadPlugins() {
  auto area = std::make_shared<PluginsArea>();
  area->scripts = std::make_shared<plugins::ScriptPlugins>(opts_.dataDir, os_->spawn);
  // Page plugins live in the folder the script plugins chose, so scripts must be created first.
  area->pages = std::make_shared<plugins::PagePlugins>(area->scripts->dir());
  size_t scripts = area->scripts->load();
  size_t pages = area->pages->load();
  {
    // Both loads are finished by now: the lock covers just the pointer, and page calls made during
    // loading find no area instead of waiting.
    std::lock_guard lk(gPluginsMu);
    pluginsArea_ = area;
  }
  writeLog(kInfo, "Loaded %zu script plugins, %zu JS plugins", scripts, pages);
}

// ---------------------------------------------------------------- script plugins

std::vector<Item> App::searchPlugins(const std::string& query) {
  auto a = loadArea(pluginsArea_);
  return a ? a->scripts->search(query) : std::vector<Item>{};
}

std::vector<Item> App::pluginsListing() {
  auto a = loadArea(pluginsArea_);
  return a ? a->scripts->listing() : std::vector<Item>{};
}

std::vector<PluginManifest> App::getPlugins() {
  std::vector<PluginManifest> out;
  if (auto a = loadArea(pluginsArea_))
    for (const auto& p : *a->scripts->loaded()) out.push_back(p.manifest);
  return out;
}

int App::reloadPlugins() {
  auto a = loadArea(pluginsArea_);
  // Loads the script plugins again and returns their number; the page plugins are not loaded here.
  return a ? int(a->scripts->load()) : 0;
}

std::string App::runPlugin(std::string keyword, std::string query) {
  auto a = loadArea(pluginsArea_);
  return a ? a->scripts->runAction(keyword, query) : std::string();
}

Status App::startPluginAction(const std::string& keyword, const std::string& value) {
  auto a = loadArea(pluginsArea_);
  if (!a) return ok();
  bool known = false;
  for (const auto& p : *a->scripts->loaded())
    known = known ||
            lowerEachReplacingInvalid(p.manifest.keyword) == lowerEachReplacingInvalid(keyword);
  if (!known) return ok();  // nothing to run, nothing copied
  bool started = a->scripts->startAction(keyword, value, [this](const plugins::ActionOutcome& o) {
    if (o.timedOut) {
      auto personal = loadPersonalArea(personalArea_);
      if (personal && personal->notifications())
        personal->notifications()->showToastNotification("Plugin timeout",
                                                         o.name + " took too long");
      return;
    }
    if (!o.text.empty()) (void)copyText(o.text);
  });
  if (!started) return fail("plugin actions are busy; try again shortly");
  return ok();
}

void App::stopPluginReports() {
  if (auto a = loadArea(pluginsArea_)) a->scripts->stopReports();
}

Status App::openPluginsFolder() {
  auto a = loadArea(pluginsArea_);
  // Before the plugins are loaded this succeeds without opening anything.
  if (!a) return ok();
  return openFolder(pathUtf8(a->scripts->dir()));
}

// ---------------------------------------------------------------- page plugins

std::vector<JSPluginManifest> App::getJSPlugins() {
  auto a = loadArea(pluginsArea_);
  return a ? a->pages->list() : std::vector<JSPluginManifest>{};
}

std::string App::loadPluginJS(std::string id) {
  auto a = loadArea(pluginsArea_);
  return a ? a->pages->code(id) : std::string();
}

std::string App::loadPluginView(std::string id) {
  auto a = loadArea(pluginsArea_);
  return a ? a->pages->view(id) : std::string();
}

std::string App::pluginReadFile(std::string id, std::string name) {
  auto a = loadArea(pluginsArea_);
  return a ? a->pages->readFile(id, name) : std::string();
}

bool App::pluginWriteFile(std::string id, std::string name, std::string content) {
  auto a = loadArea(pluginsArea_);
  // False means either that the plugins are not loaded or that the write was refused.
  return a && a->pages->writeFile(id, name, content);
}

// Oversized text is dropped whole, not shortened; size() counts bytes, hence the factor of four.
void App::pluginNotify(std::string title, std::string message) {
  // The page allows 200 and 500 characters; four bytes each is the most UTF-8 needs.
  if (title.size() > 800 || message.size() > 2000) return;
  auto personal = loadPersonalArea(personalArea_);
  if (personal && personal->notifications())
    personal->notifications()->showToastNotification(title, message);
}

// Success returns the body as it came, whatever the HTTP status; a failure to send returns a JSON
// object with an "error" field.
std::string App::pluginFetch(std::string url) {
  if (!istartsWith(url, "http://") && !istartsWith(url, "https://"))
    return errorObject("only http and https addresses can be fetched");
  if (!os_->http) return errorObject("network unavailable");
  os::HttpRequest rq;
  rq.url = url;
  rq.timeout = kFetchLimit;
  rq.maxBody = kFetchMaxBytes;
  rq.headers = {{"User-Agent", kFetchAgent}};
  auto r = os_->http->send(rq);
  if (!r) return errorObject(r.error());
  // Enforces the limit even if the client returned more than maxBody: 600,000 bytes become
  // 524,288.
  if (r->body.size() > kFetchMaxBytes) r->body.resize(kFetchMaxBytes);
  return std::move(r->body);
}

}  // namespace tulvo
