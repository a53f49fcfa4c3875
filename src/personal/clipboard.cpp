#include "personal/clipboard.hpp"

#include <algorithm>
#include <unordered_map>

#include "base/dpapi.hpp"
#include "core/fileutil.hpp"
#include "core/logger.hpp"
#include "core/strutil.hpp"
#include "core/textcase.hpp"

namespace tulvo::personal {

namespace fs = std::filesystem;

namespace {

// A stored file larger than this is treated as unreadable rather than parsed.
constexpr uintmax_t kMaxStoredFileBytes = uintmax_t(256) << 20;

const char* const kCodeMarkers[] = {
    "function ", "const ",  "let ", "var ",  "import ", "class ", "def ",     "func ",  "public ",
    "private ",  "return ", "if (", "for (", "=>",      "->",     "package ", "using ", "#include"};

// Credential markers, lower case, matched anywhere in the lower-cased text.
const char* const kSensitiveMarkers[] = {"sk_live_",
                                         "sk_test_",
                                         "pk_live_",
                                         "pk_test_",   // payment API keys
                                         "sk-",  // AI API secret keys
                                         "ghp_",
                                         "gho_",
                                         "ghu_",
                                         "ghs_",
                                         "ghr_",  // code-hosting tokens
                                         "xoxb-",
                                         "xoxp-",
                                         "xoxs-",  // chat workspace tokens
                                         "bearer ",
                                         "authorization:",
                                         "-----begin rsa private key",
                                         "-----begin openssh private key",
                                         "-----begin private key",
                                         "password:",
                                         "passwd:",
                                         "secret_key",
                                         "api_key",
                                         "apikey"};

Result<std::string> stringField(const json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return std::string();
  if (!it->is_string()) return fail(std::string("field \"") + key + "\" is not a string");
  return it->get<std::string>();
}

Result<int64_t> intField(const json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || it->is_null()) return int64_t(0);
  if (it->is_number_integer()) {
    if (it->is_number_unsigned() && it->get<uint64_t>() > uint64_t(INT64_MAX))
      return fail(std::string("field \"") + key + "\" is out of range");
    return it->get<int64_t>();
  }
  if (it->is_number_float()) {
    double d = it->get<double>();
    if (d > -9.2e18 && d < 9.2e18 && d == double(int64_t(d))) return int64_t(d);
  }
  return fail(std::string("field \"") + key + "\" is not an integer");
}

bool readableFile(const fs::path& p, std::string& out) {
  auto r = readFile(p, kMaxStoredFileBytes);
  if (!r) return false;
  out = std::move(*r);
  return true;
}

}  // namespace

void to_json(json& j, const ClipboardEntry& e) { j = recordToJson(e); }

Result<ClipboardEntry> clipboardEntryFromJson(const json& j) {
  if (!j.is_object()) return fail("entry is not an object");
  ClipboardEntry e;
  struct S {
    const char* key;
    std::string ClipboardEntry::* field;
  };
  for (const S& s :
       {S{"id", &ClipboardEntry::id}, S{"type", &ClipboardEntry::type},
        S{"category", &ClipboardEntry::category}, S{"content", &ClipboardEntry::content},
        S{"preview", &ClipboardEntry::preview}, S{"ocrText", &ClipboardEntry::ocrText},
        S{"metadata", &ClipboardEntry::metadata}}) {
    auto v = stringField(j, s.key);
    if (!v) return fail(v.error());
    e.*s.field = std::move(*v);
  }
  auto fsz = intField(j, "fileSize");
  if (!fsz) return fail(fsz.error());
  e.fileSize = *fsz;
  auto ts = intField(j, "timestamp");
  if (!ts) return fail(ts.error());
  e.timestamp = *ts;
  return e;
}

std::string detectTextCategory(const std::string& text) {
  std::string t(trim(text));
  std::string l = lowerReplacingInvalid(t);
  if (startsWith(l, "http://") || startsWith(l, "https://") || startsWith(l, "www.")) return "link";
  if (t.size() >= 3 && t[1] == ':' && (t[2] == '\\' || t[2] == '/')) return "file";
  if (startsWith(t, "\\\\")) return "file";
  if ((startsWith(t, "#") && (t.size() == 4 || t.size() == 7 || t.size() == 9)) ||
      startsWith(l, "rgb(") || startsWith(l, "hsl("))
    return "color";
  for (const char* m : kCodeMarkers)
    if (t.find(m) != std::string::npos) return "code";
  return "text";
}

bool isSensitiveContent(const std::string& text) {
  std::string l = lowerReplacingInvalid(trim(text));
  for (const char* m : kSensitiveMarkers)
    if (l.find(m) != std::string::npos) return true;
  return false;
}

// ---------------------------------------------------------------- construction and files

ClipboardManager::ClipboardManager(fs::path dataDir, int maxItems,
                                   std::shared_ptr<os::Secrets> secrets, const Clock& clock)
    : maxItems_(maxItems),
      dataDir_(std::move(dataDir)),
      dataFile_(dataDir_ / "clipboard.json"),
      imageDir_(dataDir_ / "clip_images"),
      secrets_(std::move(secrets)),
      clock_(clock) {
  std::error_code ec;
  fs::create_directories(imageDir_, ec);
  if (!ec) fs::permissions(imageDir_, fs::perms(0755), ec);
  load();
  rebuildIndex();
}

Result<std::vector<ClipboardEntry>> ClipboardManager::parseStored(const std::string& raw) const {
  std::string bytes = raw;
  if (secrets_) {
    if (auto plain = dpapiDecrypt(*secrets_, raw)) {
      writeLog(kInfo, "clipboard: decrypted DPAPI data");
      bytes = std::move(*plain);
    }
  }
  auto parsed = parseJsonBounded(bytes);
  if (!parsed) return fail(parsed.error());
  json j = std::move(*parsed);
  if (!j.is_array()) return fail("not a JSON array");
  std::vector<ClipboardEntry> out;
  out.reserve(j.size());
  for (const auto& item : j) {
    auto e = clipboardEntryFromJson(item);
    if (!e) return fail(e.error());
    out.push_back(std::move(*e));
  }
  return out;
}

void ClipboardManager::load() {
  fs::path bak = dataFile_;
  bak += ".bak";
  // A file that is there but cannot be used is moved aside under a name no save writes, once,
  // so neither the next save nor the next backup replaces it.
  auto setAside = [](const fs::path& p) {
    auto aside = keepCorruptCopy(p);
    if (!aside.empty())
      writeLog(kError, "clipboard: damaged %s kept as %s", p.filename().string().c_str(),
               aside.filename().string().c_str());
  };
  auto exists = [](const fs::path& p) {
    std::error_code ec;
    return fs::exists(p, ec);
  };
  std::string bytes;
  Result<std::vector<ClipboardEntry>> parsed = fail("no data file");
  if (readableFile(dataFile_, bytes)) {
    parsed = parseStored(bytes);
    if (!parsed) {
      writeLog(kError, "clipboard: parse failed: %s, trying backup", parsed.error().c_str());
      setAside(dataFile_);
    }
  } else if (exists(dataFile_)) {
    writeLog(kError, "clipboard: %s cannot be read, trying backup",
             dataFile_.filename().string().c_str());
    setAside(dataFile_);
  }
  if (!parsed) {
    if (!readableFile(bak, bytes)) {
      if (exists(bak)) setAside(bak);
      writeLog(kInfo, "clipboard: no data file found");
      return;
    }
    writeLog(kInfo, "clipboard: loaded from backup");
    parsed = parseStored(bytes);
    if (!parsed) {
      writeLog(kError, "clipboard: backup parse also failed: %s", parsed.error().c_str());
      setAside(bak);
      return;
    }
  }
  writeLog(kInfo, "clipboard: loaded %d entries", int(parsed->size()));
  for (auto& e : *parsed) {
    if (e.category == "sensitive" && secrets_) {
      for (std::string* field : {&e.content, &e.preview})
        if (startsWith(*field, kProtectedPrefix))
          if (auto plain = unprotectValue(*secrets_, *field)) *field = std::move(*plain);
    }
    if (e.category.empty())
      e.category = e.type == "image" ? "image" : detectTextCategory(e.content);
  }
  std::unique_lock lk(mu_);
  for (const auto& e : *parsed) ids_.observe(e.id);
  entries_ = std::move(*parsed);
}

std::string ClipboardManager::newId() {
  std::unique_lock lk(mu_);
  return ids_.next(clock_.unixMillis());
}

void ClipboardManager::rebuildIndex() {
  std::vector<ClipboardEntry> copy;
  {
    std::shared_lock lk(mu_);
    copy = entries_;
  }
  for (const auto& e : copy)
    searchIndex_.add(e.id, e.preview + " " + e.content + " " + e.ocrText, e.category);
}

Status ClipboardManager::save() {
  std::lock_guard saveLk(saveMu_);
  std::vector<ClipboardEntry> copy;
  {
    std::shared_lock lk(mu_);
    copy = entries_;
  }
  json arr = json::array();
  for (auto& e : copy) {
    // Texts that look like credentials are kept as protected values, never in the clear.
    if (e.category == "sensitive") {
      auto content = secrets_ ? protectValue(*secrets_, e.content)
                              : Result<std::string>(fail("no protection"));
      auto preview = secrets_ ? protectValue(*secrets_, e.preview)
                              : Result<std::string>(fail("no protection"));
      if (!content || !preview) {
        writeLog(kError, "clipboard: protect failed for %s: %s", e.id.c_str(),
                 (!content ? content.error() : preview.error()).c_str());
        continue;
      }
      e.content = std::move(*content);
      e.preview = std::move(*preview);
    }
    arr.push_back(e);
  }
  // Stored texts may hold broken UTF-8 from a misbehaving program; replace rather than fail.
  std::string text = arr.dump(2, ' ', false, json::error_handler_t::replace);
  writeLog(kInfo, "clipboard: saving %d entries (%d bytes)", int(arr.size()), int(text.size()));
  // The backup is a copy put in place by a rename, so clipboard.json itself is never missing
  // and a failed write leaves both files as they were.
  std::error_code ec;
  if (fs::exists(dataFile_, ec)) {
    fs::path bak = dataFile_, bakTmp = dataFile_;
    bak += ".bak";
    bakTmp += ".bak.tmp";
    fs::copy_file(dataFile_, bakTmp, fs::copy_options::overwrite_existing, ec);
    if (!ec) fs::rename(bakTmp, bak, ec);
    if (ec) {
      writeLog(kError, "clipboard: backup failed: %s", ec.message().c_str());
      fs::remove(bakTmp, ec);
    }
  }
  auto st = atomicWriteFile(dataFile_, text, 0600);
  if (!st) {
    writeLog(kError, "clipboard: write failed: %s", st.error().c_str());
    return st;  // the file still names the images the history dropped: they stay
  }
  cleanupOrphanedImages();
  return st;
}

void ClipboardManager::reserveImage(const std::string& fileName) {
  std::lock_guard lk(imageMu_);
  pendingImages_.insert(fileName);
}

void ClipboardManager::releaseImage(const std::string& fileName) {
  std::lock_guard lk(imageMu_);
  auto it = pendingImages_.find(fileName);
  if (it != pendingImages_.end()) pendingImages_.erase(it);
}

void ClipboardManager::cleanupOrphanedImages() {
  // Held across listing and deleting: a capture announces its file under this lock before
  // writing it, so a file is either known here or not yet on disk.
  std::lock_guard imgLk(imageMu_);
  std::set<std::string> keep(pendingImages_.begin(), pendingImages_.end());
  {
    std::shared_lock lk(mu_);
    for (const auto& e : entries_)
      if (e.type == "image" && e.content.size() <= kMaxImageFileNameLen) keep.insert(e.content);
  }
  std::error_code ec;
  std::vector<fs::path> doomed;
  for (auto it = fs::directory_iterator(imageDir_, ec); !ec && it != fs::directory_iterator();
       it.increment(ec))
    if (!keep.count(it->path().filename().string())) doomed.push_back(it->path());
  for (const auto& p : doomed) fs::remove_all(p, ec);
}

// ---------------------------------------------------------------- changes

void ClipboardManager::addEntry(ClipboardEntry e) {
  if (e.type == "text" && isSensitiveContent(e.content)) e.category = "sensitive";
  std::vector<ClipboardEntry> dropped;
  size_t total;
  {
    std::unique_lock lk(mu_);
    entries_.insert(entries_.begin(), e);
    if (maxItems_ >= 0 && entries_.size() > size_t(maxItems_)) {
      dropped.assign(std::make_move_iterator(entries_.begin() + maxItems_),
                     std::make_move_iterator(entries_.end()));
      entries_.resize(size_t(maxItems_));
    }
    total = entries_.size();
  }
  if (e.type == "image") releaseImage(e.content);
  writeLog(kInfo, "clipboard: addEntry id=%s type=%s (total: %d)", e.id.c_str(), e.type.c_str(),
           int(total));
  for (const auto& d : dropped) searchIndex_.remove(d.id);
  searchIndex_.add(e.id, e.preview + " " + e.content + " " + e.metadata, e.category);
  (void)save();  // save() logs a failure; the entry stays listed and the next change saves again
  if (onChange_) onChange_();
}

Status ClipboardManager::deleteEntry(const std::string& id) {
  std::optional<ClipboardEntry> removed;
  size_t at = 0;
  {
    std::unique_lock lk(mu_);
    auto it = std::find_if(entries_.begin(), entries_.end(),
                           [&](const ClipboardEntry& e) { return e.id == id; });
    if (it != entries_.end()) {
      at = size_t(it - entries_.begin());
      removed = std::move(*it);
      entries_.erase(it);
    }
  }
  // Another entry may share the ID (a history stored before ids were unique): keep it findable.
  bool stillThere;
  ClipboardEntry other;
  {
    std::shared_lock lk(mu_);
    auto it = std::find_if(entries_.begin(), entries_.end(),
                           [&](const ClipboardEntry& e) { return e.id == id; });
    stillThere = it != entries_.end();
    if (stillThere) other = *it;
  }
  if (stillThere)
    searchIndex_.add(other.id, other.preview + " " + other.content + " " + other.metadata,
                     other.category);
  else searchIndex_.remove(id);
  auto st = save();
  if (!st && removed) {
    // The file still holds the entry: so does the history.
    {
      std::unique_lock lk(mu_);
      entries_.insert(entries_.begin() + ptrdiff_t(std::min(at, entries_.size())), *removed);
    }
    searchIndex_.add(removed->id,
                     removed->preview + " " + removed->content + " " + removed->metadata,
                     removed->category);
  }
  return st;
}

Status ClipboardManager::clear() {
  std::vector<ClipboardEntry> old;
  {
    std::unique_lock lk(mu_);
    old.swap(entries_);
  }
  for (const auto& e : old) searchIndex_.remove(e.id);
  auto st = save();
  if (!st) {
    {
      std::unique_lock lk(mu_);
      entries_.insert(entries_.end(), old.begin(),
                      old.end());  // anything captured meanwhile stays newest
    }
    for (const auto& e : old)
      searchIndex_.add(e.id, e.preview + " " + e.content + " " + e.metadata, e.category);
  }
  return st;
}

void ClipboardManager::limitHistory(int maxItems) {
  std::vector<ClipboardEntry> dropped;
  {
    std::unique_lock lk(mu_);
    maxItems_ = maxItems;
    if (maxItems_ >= 0 && entries_.size() > size_t(maxItems_)) {
      dropped.assign(entries_.begin() + maxItems_, entries_.end());
      entries_.resize(size_t(maxItems_));
    }
  }
  for (const auto& d : dropped) searchIndex_.remove(d.id);
}

// ---------------------------------------------------------------- queries

void ClipboardManager::inlineImage(ClipboardEntry& e) const {
  if (e.type != "image" || e.content.size() > kMaxImageFileNameLen || e.content.empty()) return;
  if (e.content.find('/') != std::string::npos || e.content == "." || e.content == "..") return;
  auto bytes = readFile(imageDir_ / e.content);
  if (bytes) e.content = base64Encode(*bytes);
}

std::vector<ClipboardEntry> ClipboardManager::inlined(std::vector<ClipboardEntry> v) const {
  for (auto& e : v) inlineImage(e);
  return v;
}

std::vector<ClipboardEntry> ClipboardManager::getHistory() const {
  std::vector<ClipboardEntry> copy;
  {
    std::shared_lock lk(mu_);
    copy = entries_;
  }
  return inlined(std::move(copy));
}

std::vector<ClipboardEntry> ClipboardManager::searchClipboard(const std::string& query,
                                                              const std::string& category) const {
  auto hits = (category.empty() || category == "all")
                  ? searchIndex_.search(query, 20)
                  : searchIndex_.searchByCategory(query, category, 20);
  if (hits.empty()) return {};
  // At most 20 hits: look each history entry up among them rather than mapping the whole history.
  std::unordered_map<std::string_view, size_t> rank;
  for (size_t i = 0; i < hits.size(); ++i) rank.emplace(hits[i].id, i);
  std::vector<std::optional<ClipboardEntry>> slots(hits.size());
  {
    std::shared_lock lk(mu_);
    for (const auto& e : entries_) {
      auto it = rank.find(e.id);
      if (it != rank.end() && !slots[it->second]) slots[it->second] = e;
    }
  }
  std::vector<ClipboardEntry> out;
  for (auto& s : slots)
    if (s) out.push_back(std::move(*s));
  return inlined(std::move(out));
}

std::map<std::string, int> ClipboardManager::getCategories() const {
  std::map<std::string, int> out;
  std::shared_lock lk(mu_);
  for (const auto& e : entries_) ++out[e.category.empty() ? e.type : e.category];
  return out;
}

std::vector<ClipboardEntry> ClipboardManager::filterByCategory(const std::string& category) const {
  std::vector<ClipboardEntry> out;
  {
    std::shared_lock lk(mu_);
    for (const auto& e : entries_)
      if ((e.category.empty() ? e.type : e.category) == category) out.push_back(e);
  }
  return inlined(std::move(out));
}

std::string ClipboardManager::getClipboardImage(const std::string& id) const {
  ClipboardEntry e;
  {
    std::shared_lock lk(mu_);
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const ClipboardEntry& x) {
      return x.id == id && x.type == "image";
    });
    if (it == entries_.end()) return "";
    e = *it;
  }
  if (e.content.size() > kMaxImageFileNameLen) return e.content;
  std::string before = e.content;
  inlineImage(e);
  return e.content == before ? std::string() : e.content;
}

std::string ClipboardManager::getImagePath(const std::string& id) const {
  std::shared_lock lk(mu_);
  for (const auto& e : entries_) {
    if (e.id != id) continue;
    if (e.type != "image" || e.content.size() > kMaxImageFileNameLen) return "";
    if (e.content.find('/') != std::string::npos || e.content == "..") return "";
    return (imageDir_ / e.content).string();
  }
  return "";
}

int64_t ClipboardManager::fileSize(const std::string& id) const {
  std::shared_lock lk(mu_);
  for (const auto& e : entries_)
    if (e.id == id) return e.fileSize;
  return 0;
}

std::optional<ClipboardEntry> ClipboardManager::newest() const {
  std::shared_lock lk(mu_);
  if (entries_.empty()) return std::nullopt;
  return entries_.front();
}

size_t ClipboardManager::size() const {
  std::shared_lock lk(mu_);
  return entries_.size();
}

void ClipboardManager::pauseMonitor() { pauseUntil_.store(clock_.unixSeconds() + 3); }

bool ClipboardManager::paused() const { return clock_.unixSeconds() < pauseUntil_.load(); }

}  // namespace tulvo::personal
