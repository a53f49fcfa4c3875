#include "personal/snippets.hpp"

#include <algorithm>
#include <mutex>
#include <system_error>

#include "core/fileutil.hpp"
#include "core/logger.hpp"
#include "core/strutil.hpp"
#include "core/textcase.hpp"
#include "personal/list_store.hpp"

namespace tulvo::personal {

namespace fs = std::filesystem;

void to_json(json& j, const Snippet& s) { j = recordToJson(s); }

std::optional<std::pair<std::string, std::string>> parseSnippetAddPath(const std::string& path) {
  static const std::string kPrefix = "snip_add:";
  if (!startsWith(path, kPrefix)) return std::nullopt;
  std::string rest = path.substr(kPrefix.size());
  auto bar = rest.find('|');
  if (bar == std::string::npos) return std::nullopt;
  return std::make_pair(rest.substr(0, bar), rest.substr(bar + 1));
}

SnippetManager::SnippetManager(fs::path dataDir, const Clock& clock)
    : dataFile_(dataDir / "snippets.json"), clock_(clock) {
  load();
}

namespace {

RecordFate decodeSnippet(const json& e, Snippet& s) {
  bool bad = false;
  readString(e, "id", s.id, bad);
  readString(e, "name", s.name, bad);
  readString(e, "content", s.content, bad);
  readString(e, "keyword", s.keyword, bad);
  readInt64(e, "createdAt", s.createdAt, bad);
  return bad ? RecordFate::kDamaged : RecordFate::kKeep;
}

}  // namespace

bool decodeSnippets(const json& arr, std::vector<Snippet>& out) {
  auto list = decodeList<Snippet>(arr, decodeSnippet);
  out.insert(out.end(), std::make_move_iterator(list.records.begin()),
             std::make_move_iterator(list.records.end()));
  return list.isArray && list.damaged == 0;
}

void SnippetManager::load() {
  auto loaded = loadListFile<Snippet>(dataFile_, OnDamagedRecord::kKeepTheRest, decodeSnippet);
  snippets_ = std::move(loaded.records);
  ids_.adopt(snippets_, &Snippet::id, clock_.unixMillis());
  // The damaged file is set aside: what was kept of it goes back under the store's name, so
  // the next start shows the same list.
  if (!loaded.sound && !snippets_.empty()) {
    if (auto st = saveLocked(); !st)
      writeLog(kError, "snippets: writing back the kept list failed: %s", st.error().c_str());
  }
}

Status SnippetManager::saveLocked() {
  json arr = json::array();
  for (const auto& s : snippets_) arr.push_back(s);
  return writeStoreJson(dataFile_, arr, 2);
}

std::vector<Snippet> SnippetManager::getAll() const {
  std::shared_lock lk(mu_);
  return snippets_;
}

Result<Snippet> SnippetManager::create(const std::string& name, const std::string& content,
                                       const std::string& keyword) {
  Snippet s{"", name, content, keyword, clock_.unixSeconds()};
  std::unique_lock lk(mu_);
  s.id = ids_.next(clock_.unixMillis());
  snippets_.push_back(s);
  if (auto st = saveLocked(); !st) {
    snippets_.pop_back();
    return fail(st.error());
  }
  return s;
}

Result<bool> SnippetManager::update(const std::string& id, const std::string& name,
                                    const std::string& content, const std::string& keyword) {
  std::unique_lock lk(mu_);
  auto it = std::find_if(snippets_.begin(), snippets_.end(),
                         [&](const Snippet& s) { return s.id == id; });
  if (it == snippets_.end()) return false;
  Snippet before = *it;
  it->name = name;
  it->content = content;
  it->keyword = keyword;
  if (auto st = saveLocked(); !st) {
    *it = std::move(before);
    return fail(st.error());
  }
  return true;
}

Result<bool> SnippetManager::remove(const std::string& id) {
  std::unique_lock lk(mu_);
  auto it = std::find_if(snippets_.begin(), snippets_.end(),
                         [&](const Snippet& s) { return s.id == id; });
  if (it == snippets_.end()) return false;
  size_t at = size_t(it - snippets_.begin());
  Snippet removed = std::move(*it);
  snippets_.erase(it);
  if (auto st = saveLocked(); !st) {
    snippets_.insert(snippets_.begin() + ptrdiff_t(at), std::move(removed));
    return fail(st.error());
  }
  return true;
}

std::vector<Snippet> SnippetManager::search(const std::string& query) const {
  std::string q = lowerReplacingInvalid(query);
  std::shared_lock lk(mu_);
  std::vector<Snippet> out;
  for (const auto& s : snippets_) {
    if (q.empty() || lowerReplacingInvalid(s.name).find(q) != std::string::npos ||
        lowerReplacingInvalid(s.keyword).find(q) != std::string::npos ||
        lowerReplacingInvalid(s.content).find(q) != std::string::npos)
      out.push_back(s);
  }
  return out;
}

std::optional<Snippet> SnippetManager::findByKeyword(const std::string& keyword) const {
  std::string k = lowerReplacingInvalid(keyword);
  std::shared_lock lk(mu_);
  for (const auto& s : snippets_)
    if (lowerReplacingInvalid(s.keyword) == k) return s;
  return std::nullopt;
}

}  // namespace tulvo::personal
