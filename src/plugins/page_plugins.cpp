/*
 * Finds page plugins in the sub-folders of one folder, and reads and writes their files by plugin
 * id. Loading parses each plugin.json into a new list and swaps it in whole under listMu_, so a
 * reader copies either the old list or the new one. code and view look the id up in that list
 * before reading, while readFile and writeFile use the id directly as a folder name. Failures come
 * out as an empty string, false or a skipped plugin.
 */
#include "plugins/page_plugins.hpp"

#include <system_error>

#include "core/fileutil.hpp"
#include "core/json.hpp"
#include "core/json_fields.hpp"
#include "core/logger.hpp"
#include "core/safe_dir.hpp"
#include "plugins/script_plugins.hpp"

namespace tulvo::plugins {

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxManifestBytes = 1 << 20;
// A plugin's code, view or file handed to the page at most.
constexpr size_t kMaxPluginFileBytes = size_t(16) << 20;

// A file of the plugin's folder, read without following a link anywhere inside it.
std::string readInside(const fs::path& folder, const std::string& rel) {
  if (!isConfinedPath(rel)) return "";
  auto text = safedir::readBelow(folder, rel, kMaxPluginFileBytes);
  return text ? *text : "";
}

// The answer says whether the value was acceptable, not whether one was found; out keeps its old
// value when nothing was read.
bool readText(const json& o, const char* key, std::string& out) {
  std::string v;
  bool bad = false;
  if (readString(o, key, v, bad)) out = std::move(v);
  return !bad;
}

// `base` joined with `rel`, cleaned, when it stays inside `base`; nullopt otherwise.
std::optional<fs::path> inside(const fs::path& base, const std::string& rel) {
  if (!isConfinedPath(rel)) return std::nullopt;
  fs::path root = base.lexically_normal();
  fs::path file = (base / utf8Path(rel)).lexically_normal();
  std::string r = pathUtf8(root), f = pathUtf8(file);
  // The closing separator keeps a sibling with the same beginning out: without it "/p/ab/x" would
  // pass as inside "/p/a". The root itself is refused by the size test.
  if (!r.empty() && r.back() != '/' && r.back() != '\\') r += fs::path::preferred_separator;
  if (f.size() <= r.size() || f.compare(0, r.size(), r) != 0) return std::nullopt;
  return file;
}

}  // namespace

// The explicit length 4 keeps the NUL in the searched set, where a plain literal would end before
// it. The colon is refused as well.
bool isPlainFolderName(std::string_view id) {
  return !id.empty() && id != "." && id != ".." &&
         id.find_first_of(std::string_view("/\\\0:", 4)) == std::string_view::npos;
}

std::optional<JSPluginManifest> parseJSManifest(std::string_view text,
                                                const std::string& folderName) {
  auto j = parseJsonBounded(text);
  if (!j || !j->is_object() || !j->contains("keywords")) return std::nullopt;
  JSPluginManifest m;
  // The struct's defaults are cleared so that a missing and an empty value end alike: main becomes
  // "index.js" below, and an empty view makes view() fall back to "view.html".
  m.main.clear();
  m.view.clear();
  bool good = readText(*j, "name", m.name) && readText(*j, "id", m.id) &&
              readText(*j, "icon", m.icon) && readText(*j, "description", m.description) &&
              readText(*j, "version", m.version) && readText(*j, "main", m.main) &&
              readText(*j, "view", m.view);
  if (!good) return std::nullopt;
  const json& kw = (*j)["keywords"];
  if (kw.is_array()) {
    for (const auto& k : kw) {
      // A null keyword counts as an empty one and a null list as no keywords, but a number or an
      // object refuses the whole manifest.
      if (k.is_null()) m.keywords.emplace_back();
      else if (k.is_string()) m.keywords.push_back(k.get<std::string>());
      else return std::nullopt;
    }
  } else if (!kw.is_null()) {
    return std::nullopt;
  }
  bool bad = false;
  readBool(*j, "hasView", m.hasView, bad);
  if (bad) return std::nullopt;
  if (m.id.empty()) m.id = folderName;
  if (m.main.empty()) m.main = "index.js";
  return m;
}

size_t PagePlugins::load() {
  // Held for the whole scan, so two loads cannot overlap and publish an older scan over a newer
  // one. listMu_ is taken just for the swap, so readers do not wait for the disk.
  std::lock_guard serial(loadMu_);
  auto folders = pluginFolders(dir_);
  if (!folders) {
    std::lock_guard lk(listMu_);
    return list_->size();
  }
  auto next = std::make_shared<std::vector<JSPluginManifest>>();
  for (const auto& f : *folders) {
    fs::path file = f / "plugin.json";
    std::error_code ec;
    auto text = tulvo::readFile(file, kMaxManifestBytes);
    if (!text) continue;
    std::string folderName = pathUtf8(f.filename());
    auto m = parseJSManifest(*text, folderName);
    if (!m) continue;
    // Folders come sorted by name, so beyond the limit it is the later names that are left out.
    if (next->size() >= kMaxPlugins) break;
    // A plugin whose code file is missing is not listed at all; a missing view does not matter
    // here.
    auto main = inside(f, m->main);
    if (!main || !fs::is_regular_file(*main, ec)) continue;
    m->iconData = iconImage(f, m->icon);
    writeLog(kInfo, "JS plugin loaded: %s (%s)", m->name.c_str(), m->id.c_str());
    next->push_back(std::move(*m));
  }
  size_t n = next->size();
  std::lock_guard lk(listMu_);
  list_ = std::move(next);
  return n;
}

std::vector<JSPluginManifest> PagePlugins::list() const {
  std::lock_guard lk(listMu_);
  return *list_;
}

std::string PagePlugins::fileOf(const std::string& id, const std::string& name,
                                const char* fallback) const {
  // An id given in plugin.json can be any text, so it is checked before it becomes part of a path.
  if (!isPlainFolderName(id)) return "";
  return readInside(dir_ / utf8Path(id), name.empty() ? std::string(fallback) : name);
}

std::string PagePlugins::code(const std::string& id) const {
  // list() answers a copy that lives through the loop, so no lock is held while the file is read.
  for (const auto& m : list())
    if (m.id == id) return fileOf(id, m.main, "index.js");
  return "";
}

std::string PagePlugins::view(const std::string& id) const {
  for (const auto& m : list())
    if (m.id == id) return fileOf(id, m.view, "view.html");
  return "";
}

std::string PagePlugins::readFile(const std::string& id, const std::string& path) const {
  if (!isPlainFolderName(id)) return "";
  return readInside(dir_ / utf8Path(id), path);
}

bool PagePlugins::writeFile(const std::string& id, const std::string& path,
                            const std::string& content) const {
  if (!isPlainFolderName(id) || content.size() > kMaxPluginWriteBytes) return false;
  if (!isConfinedPath(path)) return false;
  // The plugin's folder must exist; "data" in it is made here, and neither it nor anything
  // below it may be a link: the write lands in the plugin's own data folder or nowhere.
  fs::path folder = dir_ / utf8Path(id);
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return false;
  if (!safedir::makeFolderIn(folder, "data")) return false;
  // The prefix is added after the path check: "notes.txt" is stored as "data/notes.txt", and
  // readFile needs that longer path to get it back.
  return safedir::writeBelow(folder, "data/" + path, content, 0644).has_value();
}

}  // namespace tulvo::plugins
