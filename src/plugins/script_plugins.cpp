/*
 * Runs script plugins as child processes and turns their output into launcher rows or action text.
 * load reads the plugin.json of each sub-folder and publishes a new list; searches and actions
 * take that list once and keep using it even if another load replaces it. Both go through runOnce,
 * which checks the command's file, builds the command line and captures the output under a time
 * limit. Actions run on detached threads, whose count and permission to report live in runners_, a
 * shared state that can outlive the ScriptPlugins object.
 */
#include "plugins/script_plugins.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <system_error>
#include <thread>

#include "core/fileutil.hpp"
#include "core/i18n.hpp"
#include "core/json.hpp"
#include "core/json_fields.hpp"
#include "core/logger.hpp"
#include "core/safe_dir.hpp"
#include "core/strutil.hpp"
#include "core/textcase.hpp"
#include "core/utf8.hpp"

namespace tulvo::plugins {

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxManifestBytes = 1 << 20;
constexpr size_t kMaxPlainText = 65536;  // plain-text output shown and copied at most

std::string lower(std::string_view s) { return lowerEachReplacingInvalid(s); }

// The text from the last "." after the last path separator, lower-cased; "" without one.
std::string extensionOf(const std::string& path) {
  size_t sep = path.find_last_of("\\/");
  size_t dot = path.rfind('.');
  // A dot before the last separator belongs to a folder: "a.b/run" has no extension, while
  // "x/Run.PS1" gives ".ps1".
  if (dot == std::string::npos || (sep != std::string::npos && dot < sep)) return "";
  return toLowerAscii(path.substr(dot));
}

// The first of the names found on the search path, else the first name (whose start then fails
// and answers empty output, as an absent runner does).
std::string runner(std::initializer_list<const char*> names, const ProgramFinder& find) {
  // An empty finder finds nothing, so the first name is used then too.
  for (const char* n : names)
    if (find && !find(n).empty()) return n;
  return *names.begin();
}

// The query's bytes after the prefix that lower-cases to `head`, or nullopt when none does.
// Lower-casing may change a letter's length, so the prefix is measured on the text as typed.
std::optional<std::string> restAfter(const std::string& query, const std::string& head) {
  // Tries ever longer prefixes: for the head "calc " and the query "Calc 2+2", the first five
  // bytes match and "2+2" is returned with its letters as typed.
  for (size_t i = 1; i <= query.size(); ++i) {
    // A byte of the form 10xxxxxx continues a UTF-8 character; cutting there would hand half a
    // character to lower.
    if (i < query.size() && (static_cast<unsigned char>(query[i]) & 0xC0) == 0x80) continue;
    std::string l = lower(std::string_view(query).substr(0, i));
    if (l == head) return query.substr(i);
    if (l.size() > head.size()) break;
  }
  return std::nullopt;
}

// Answers false just for a value flagged as bad, so the reads of several keys can be chained with
// && and stop at the first wrong one.
bool readField(const json& o, const char* key, std::string& out) {
  std::string v;
  bool bad = false;
  if (readString(o, key, v, bad)) out = std::move(v);
  return !bad;
}

}  // namespace

bool commandInside(const fs::path& dir, const std::string& command) {
  auto parts = safedir::relativeParts(command);
  if (!parts) return false;
  // Links inside the folder may be followed, as long as the file they end at is in it too.
  std::error_code ec;
  // Both paths must be resolved before they are compared, or a link would hide where the file
  // really is. canonical fails for a path that does not exist, which refuses a missing command.
  fs::path root = fs::canonical(dir, ec);
  if (ec) return false;
  fs::path file = fs::canonical(dir / utf8Path(command), ec);
  if (ec || !fs::is_regular_file(file, ec)) return false;
  // With the root /p/a, the file /p/a/x gives "x" and passes, while /p/b/x gives "../b/x" and is
  // refused. An empty result means that no relative path exists, for instance between two drives.
  auto rel = file.lexically_relative(root);
  return !rel.empty() && *rel.begin() != "..";
}

fs::path pluginsDir(const fs::path& dataDir) {
  fs::path dir = dataDir / "plugins";
  std::error_code ec;
  // A failure here is not reported: the path is answered anyway, and pluginFolders then answers
  // nullopt when it cannot open it.
  fs::create_directories(dir, ec);
  return dir;
}

std::optional<std::vector<fs::path>> pluginFolders(const fs::path& dir, size_t* entries) {
  std::error_code ec;
  fs::directory_iterator it(dir, ec);
  if (ec) return std::nullopt;
  std::vector<fs::path> all;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    // Only a folder that cannot be opened answers nullopt; an error midway ends the listing, and
    // the entries read so far are used.
    if (ec) break;
    all.push_back(it->path());
  }
  // Counts plain files too, so it can be larger than the number of folders returned.
  if (entries) *entries = all.size();
  // The order of a directory listing is unspecified. Sorting fixes the load order, and with it
  // which of two plugins sharing a keyword wins and which are cut off by the limit.
  std::sort(all.begin(), all.end(), [](const fs::path& a, const fs::path& b) {
    return a.filename().native() < b.filename().native();
  });
  std::vector<fs::path> out;
  for (auto& p : all)
    if (fs::is_directory(p, ec)) out.push_back(std::move(p));
  return out;
}

// Looks at the text alone and touches no file, so links are left to the code that opens the path.
// Any ".." refuses it, even within a name such as "a..b".
bool isConfinedPath(std::string_view path) {
  if (path.empty() || path.find("..") != std::string_view::npos) return false;
  if (path.find('\0') != std::string_view::npos) return false;
  if (path.front() == '/' || path.front() == '\\') return false;
  // A drive ("C:x", "C:\x") or a stream name ("a:b") would leave the folder on Windows.
  if (path.find(':') != std::string_view::npos) return false;
  return true;
}

std::string iconImage(const fs::path& folder, const std::string& icon) {
  std::string ext = extensionOf(icon);
  static const char* const kImages[] = {".png", ".jpg", ".jpeg", ".gif", ".webp", ".ico"};
  // The icon field may also hold something other than a file name; without one of these extensions
  // no file is opened.
  if (std::find(std::begin(kImages), std::end(kImages), ext) == std::end(kImages)) return "";
  if (!isConfinedPath(icon)) return "";
  auto bytes = safedir::readBelow(folder, icon, kMaxIconBytes);
  if (!bytes || bytes->size() > kMaxIconBytes || bytes->size() < 4) return "";
  // The picture's own signature, whatever its name says: the page shows only images.
  std::string_view b = *bytes;
  bool image = b.starts_with("\x89PNG") || b.starts_with("\xFF\xD8\xFF") || b.starts_with("GIF8") ||
               (b.starts_with("RIFF") && b.substr(8, 4) == "WEBP") ||
               b.starts_with(std::string_view("\0\0\1\0", 4));
  return image ? base64Encode(b) : "";
}

std::optional<PluginManifest> parseManifest(std::string_view text) {
  auto j = parseJsonBounded(text);
  if (!j || !j->is_object()) return std::nullopt;
  PluginManifest m;
  bool good = readField(*j, "name", m.name) && readField(*j, "description", m.description) &&
              readField(*j, "keyword", m.keyword) && readField(*j, "icon", m.icon) &&
              readField(*j, "author", m.author) && readField(*j, "version", m.version) &&
              readField(*j, "command", m.command);
  // The keyword is what search matches and the command is what runs, so neither may be empty; an
  // empty keyword would match an empty query. The other fields may be missing.
  if (!good || m.keyword.empty() || m.command.empty()) return std::nullopt;
  return m;
}

// A script gets the mode and then the value as its arguments: a .py command in a search for "2+2"
// becomes python, the script's path, "search", "2+2". The extension picks the runner.
std::vector<std::string> commandLine(const LoadedPlugin& p, std::string_view mode,
                                     const std::string& value, const ProgramFinder& find) {
  std::string script = pathUtf8(p.dir / utf8Path(p.manifest.command));
  std::string m(mode);
  std::string ext = extensionOf(script);
  if (ext == ".js") return {runner({"node"}, find), script, m, value};
  if (ext == ".py") return {runner({"python", "python3"}, find), script, m, value};
  if (ext == ".bat" || ext == ".cmd") return {"cmd", "/C", script, m, value};
  // The last argument is the fixed word "env" in place of the value; the script finds the value in
  // TULVO_QUERY, which runOnce sets.
  if (ext == ".ps1")
    return {runner({"PowerShell", "pwsh"}, find),
            "-NoProfile",
            "-ExecutionPolicy",
            "Bypass",
            "-File",
            script,
            m,
            "env"};
  // Any other extension, or none, means the file is started as a program itself.
  return {script, m, value};
}

std::vector<Item> outputItems(const LoadedPlugin& p, const std::string& output) {
  const PluginManifest& m = p.manifest;
  // Output that is not a JSON array, or has an element of the wrong shape, falls through to the
  // plain-text row below; the rows built so far are dropped. An empty array is a valid answer of
  // no rows.
  if (auto j = parseJsonBounded(output); j && j->is_array()) {
    std::vector<Item> items;
    bool good = true;
    for (const auto& e : *j) {
      if (items.size() >= kMaxPluginRows) break;
      if (e.is_null()) {
        items.push_back({"", "", "plugin:" + m.keyword + ":", m.icon, "plugin"});
        items.back().iconData = p.iconData;
        continue;
      }
      Item it;
      std::string icon;
      bool copyable = false, bad = false;
      good = e.is_object() && readField(e, "name", it.name) && readField(e, "desc", it.desc) &&
             readField(e, "path", it.path) && readField(e, "icon", icon);
      if (good) readBool(e, "copyable", copyable, bad);
      if (!good || bad) {
        good = false;
        break;
      }
      // A path that is too long drops its row, since a shortened path would mean something else;
      // the name and description are merely shown and can be cut.
      if (it.path.size() > kMaxRowPath || icon.size() > kMaxRowText) continue;
      it.name = std::string(utf8::truncateBytes(it.name, kMaxRowText));
      it.desc = std::string(utf8::truncateBytes(it.desc, kMaxRowText));
      it.icon = icon.empty() ? m.icon : icon;
      // The loaded picture belongs to the manifest's icon, so a row that names a different icon
      // goes without it.
      if (it.icon == m.icon) it.iconData = p.iconData;
      it.category = copyable ? "calc" : "plugin";
      if (!copyable) it.path = "plugin:" + m.keyword + ":" + it.path;
      items.push_back(std::move(it));
    }
    if (good) return items;
  }
  std::string text(utf8::truncateBytes(trim(output), kMaxPlainText));
  if (text.empty()) return {};
  // The text serves as both the name and the path of the row.
  Item it{text, m.name, text, m.icon, "calc"};
  it.iconData = p.iconData;
  return {it};
}

Item timeoutItem(const LoadedPlugin& p) {
  return {"Plugin timeout", p.manifest.name + " took too long", "", "system", "calc"};
}

ScriptPlugins::ScriptPlugins(fs::path dataDir, std::shared_ptr<os::Spawn> spawn, Limits limits)
    : dataDir_(std::move(dataDir)), spawn_(std::move(spawn)), limits_(limits) {}

// Hands out a share in the list, so the caller can go on reading it without the lock after a load
// has replaced it.
std::shared_ptr<const PluginList> ScriptPlugins::loaded() const {
  std::lock_guard lk(listMu_);
  return list_;
}

size_t ScriptPlugins::load() {
  // Lets one load run at a time, so an older scan cannot be published over a newer one; listMu_ is
  // held just for the swap at the end.
  std::lock_guard serial(loadMu_);
  fs::path folder = dir();
  size_t entries = 0;
  auto folders = pluginFolders(folder, &entries);
  if (!folders) return loaded()->size();
  std::fprintf(stderr, "Tulvo: loading plugins from %s (%zu entries)\n", pathUtf8(folder).c_str(),
               entries);
  auto next = std::make_shared<PluginList>();
  for (const auto& f : *folders) {
    fs::path file = f / "plugin.json";
    auto text = readFile(file, kMaxManifestBytes);
    if (!text) continue;
    auto m = parseManifest(*text);
    if (!m) continue;
    if (next->size() >= kMaxPlugins) break;
    std::fprintf(stdout, "Tulvo: loaded plugin '%s' (keyword: %s)\n", m->name.c_str(),
                 m->keyword.c_str());
    // Must come before the push below, which moves the manifest and its icon text away.
    std::string icon = iconImage(f, m->icon);
    next->push_back({std::move(*m), f, std::move(icon)});
  }
  std::fflush(stdout);
  size_t n = next->size();
  std::lock_guard lk(listMu_);
  list_ = std::move(next);
  return n;
}

namespace {

Result<os::CaptureResult> runOnce(os::Spawn& spawn, const LoadedPlugin& p, std::string_view mode,
                                  const std::string& value, std::chrono::milliseconds limit) {
  // Checked at each run and not just at loading, because the folder's content can change in
  // between.
  if (!commandInside(p.dir, p.manifest.command)) {
    writeLog(kError, "plugins: %s: its command is not a file inside its folder",
             p.manifest.name.c_str());
    return fail("the command is not a file inside the plugin folder");
  }
  os::CaptureRequest rq;
  rq.argv =
      commandLine(p, mode, value, [&spawn](const std::string& n) { return spawn.findProgram(n); });
  rq.workDir = pathUtf8(p.dir);
  // The value and mode also travel in the environment, whatever the extension made of the
  // arguments.
  rq.env = {{"TULVO_QUERY", value}, {"TULVO_ACTION", std::string(mode)}};
  rq.timeout = limit;
  rq.maxOutput = kMaxPluginOutput;
  // A start failure, a timeout and a non-zero exit status are three different outcomes. The last
  // is merely logged, and the output is still handed to the caller.
  auto r = spawn.capture(rq);
  if (!r)
    writeLog(kError, "plugins: %s could not start: %s", p.manifest.name.c_str(), r.error().c_str());
  else if (!r->timedOut && r->exitCode != 0)
    writeLog(kInfo, "plugins: %s ended with status %d", p.manifest.name.c_str(), r->exitCode);
  return r;
}

ActionOutcome actionRun(os::Spawn& spawn, const LoadedPlugin& p, const std::string& value,
                        std::chrono::milliseconds limit) {
  ActionOutcome o;
  // Set before the run, so the outcome names the plugin even when it could not start; its text is
  // then empty.
  o.found = true;
  o.name = p.manifest.name;
  auto r = runOnce(spawn, p, "action", value, limit);
  if (!r) return o;
  if (r->timedOut) {
    writeLog(kError, "plugins: the action of %s took longer than %lld ms and was stopped",
             p.manifest.name.c_str(), static_cast<long long>(limit.count()));
    o.timedOut = true;
    return o;
  }
  o.text = std::string(trim(r->out));
  return o;
}

// The first match in load order wins. The pointer leads into the list, so the caller must hold
// that list as long as it uses the result.
const LoadedPlugin* byKeyword(const PluginList& list, const std::string& keyword) {
  std::string kw = lower(keyword);
  for (const auto& p : list)
    if (lower(p.manifest.keyword) == kw) return &p;
  return nullptr;
}

}  // namespace

// Does not wait for running actions: their threads are detached and work on their own copies and
// shared references.
ScriptPlugins::~ScriptPlugins() { stopReports(); }

void ScriptPlugins::stopReports() const {
  // Reports are made under this same mutex, so one in progress finishes first, and after this
  // returns none begins.
  std::lock_guard lk(runners_->mu);
  runners_->alive = false;
}

bool ScriptPlugins::startAction(const std::string& keyword, const std::string& value,
                                ActionDone done) const {
  auto list = loaded();
  const LoadedPlugin* p = byKeyword(*list, keyword);
  if (!p) return false;
  {
    std::lock_guard lk(runners_->mu);
    // Testing and counting happen under one lock, so two callers cannot both take the last free
    // place.
    if (runners_->busy >= kActionRunners) {
      writeLog(kError, "plugins: %d actions already running; %s refused", kActionRunners,
               p->manifest.name.c_str());
      return false;
    }
    ++runners_->busy;
  }
  // The thread may outlive this object and the list, so it captures no this pointer and takes the
  // plugin by copy.
  std::thread([runners = runners_, spawn = spawn_, plugin = *p, value, limit = limits_.action,
               done = std::move(done)] {
    ActionOutcome o = actionRun(*spawn, plugin, value, limit);
    std::lock_guard lk(runners->mu);
    --runners->busy;
    // Called with the runners' mutex held, so done must not call startAction or stopReports, which
    // lock the same mutex, and should be short.
    if (runners->alive && done) done(o);
  }).detach();
  return true;
}

std::vector<Item> ScriptPlugins::search(const std::string& query) const {
  auto list = loaded();
  std::string l = lower(query);
  // Only the first plugin whose keyword matches is run; if it fails to start, the answer is empty
  // and no later plugin is tried.
  for (const auto& p : *list) {
    std::string kw = lower(p.manifest.keyword);
    std::string value;
    if (l == kw) {
      value = "";
    } else if (startsWith(l, kw + " ")) {
      auto rest = restAfter(query, kw + " ");
      // The text as typed is preferred, so the script sees the original capitals; the lower-cased
      // rest is used only when restAfter finds no matching prefix.
      value = std::string(trim(rest ? *rest : l.substr(kw.size() + 1)));
    } else {
      continue;
    }
    // Runs on the caller's thread, which is blocked until the script ends or reaches the search
    // limit.
    auto r = runOnce(*spawn_, p, "search", value, limits_.search);
    if (!r) return {};
    if (r->timedOut) {
      writeLog(kError, "plugins: %s took longer than %lld ms and was stopped",
               p.manifest.name.c_str(), static_cast<long long>(limits_.search.count()));
      return {timeoutItem(p)};
    }
    return outputItems(p, r->out);
  }
  return {};
}

std::string ScriptPlugins::runAction(const std::string& keyword, const std::string& value) const {
  // The caller waits, but the run takes one of the runners: however many callers ask, at most
  // kActionRunners of them wait on plugins at once.
  struct Wait {
    std::mutex mu;
    std::condition_variable cv;
    bool ended = false;
    std::string text;
  };
  // Shared with the callback because the wait can give up first; a late report then still writes
  // into live memory.
  auto w = std::make_shared<Wait>();
  bool started = startAction(keyword, value, [w](const ActionOutcome& o) {
    std::lock_guard lk(w->mu);
    w->text = o.text;
    w->ended = true;
    w->cv.notify_all();
  });
  // An unknown keyword and a full set of runners both end here, and the caller cannot tell them
  // apart from an action without output.
  if (!started) return "";
  std::unique_lock lk(w->mu);
  // The run ends by its limit; the margin covers the kill. A store destroyed meanwhile never
  // reports, and the wait ends empty.
  w->cv.wait_for(lk, limits_.action + std::chrono::seconds(10), [&] { return w->ended; });
  return w->text;
}

std::vector<Item> ScriptPlugins::listing() {
  // Reading the folder again first makes added or removed plugins show up in the listing without a
  // restart.
  load();
  // The folder row comes first and is there even when no plugin could be loaded.
  std::vector<Item> items{{i18n::tx(i18n::Text::pluginsFolder),
                           i18n::tx(i18n::Text::pluginsFolderDesc), "plugins_folder", "system",
                           "action"}};
  auto list = loaded();
  for (const auto& p : *list) {
    const auto& m = p.manifest;
    items.push_back({m.icon + " " + m.name,
                     i18n::tx(i18n::Text::pluginKeyword,
                              {{"keyword", m.keyword}, {"description", m.description}}),
                     "", "system", "calc"});
  }
  if (list->empty())
    items.push_back({i18n::tx(i18n::Text::noPlugins), i18n::tx(i18n::Text::noPluginsHint), "",
                     "system", "calc"});
  return items;
}

}  // namespace tulvo::plugins
