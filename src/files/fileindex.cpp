#include "files/fileindex.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <unordered_map>

#include "core/duration.hpp"
#include "core/fileutil.hpp"
#include "core/logger.hpp"
#include "core/memory.hpp"
#include "core/strutil.hpp"
#include "core/textcase.hpp"
#include "core/utf8.hpp"
#include "files/entry_table.hpp"
#include "files/index_file.hpp"
#include "files/name_index.hpp"
#include "files/walk.hpp"

namespace tulvo {

namespace fs = std::filesystem;
using namespace fileindex_detail;

std::string driveRoot(std::string_view drive) {
  size_t p = drive.find(" (");
  if (p != std::string_view::npos && p > 0) drive = drive.substr(0, p);
  return std::string(trim(drive));
}

std::string fileIcon(std::string_view ext, bool isDir) {
  if (isDir) return "folder";
  static const std::unordered_map<std::string_view, const char*> kIcons = [] {
    std::unordered_map<std::string_view, const char*> m;
    auto put = [&](const char* icon, std::initializer_list<const char*> exts) {
      for (const char* e : exts) m.emplace(e, icon);
    };
    put("image", {".jpg", ".jpeg", ".png", ".gif", ".bmp", ".svg", ".webp", ".ico"});
    put("video", {".mp4", ".avi", ".mkv", ".mov", ".wmv", ".webm"});
    put("audio", {".mp3", ".wav", ".flac", ".aac", ".ogg", ".wma"});
    put("pdf", {".pdf"});
    put("doc", {".doc", ".docx", ".odt", ".rtf"});
    put("sheet", {".xls", ".xlsx", ".csv"});
    put("slide", {".ppt", ".pptx"});
    put("archive", {".zip", ".rar", ".7z", ".tar", ".gz"});
    put("app", {".exe", ".msi"});
    put("text", {".txt", ".md"});
    put("code", {".c", ".cpp", ".go", ".py", ".js", ".ts", ".jsx", ".tsx", ".java", ".rs", ".rb"});
    put("web", {".html", ".css", ".scss"});
    put("config", {".json", ".xml", ".yaml", ".yml", ".toml", ".ini", ".cfg"});
    return m;
  }();
  auto it = kIcons.find(ext);
  return it == kIcons.end() ? "file" : it->second;
}

std::string formatSize(int64_t bytes) {
  if (bytes > 1073741823) return strformat("%.1f GB", double(bytes) / 1073741824.0);
  if (bytes > 1048575) return strformat("%.1f MB", double(bytes) / 1048576.0);
  if (bytes < 1024) return strformat("%lld B", static_cast<long long>(bytes));
  return strformat("%.0f KB", double(bytes) / 1024.0);
}

namespace {

// Separators of a path of `p`'s form: '/' only, or both '\\' and '/' for a Windows path.
bool isSepOf(char sep, char c) { return c == '/' || (sep == '\\' && c == '\\'); }

// Last element of a path; the root is its own separator.
std::string baseName(std::string_view p) {
  if (p.empty()) return ".";
  const char sep = os::pathSeparatorOf(p);
  while (p.size() > 1 && isSepOf(sep, p.back())) p.remove_suffix(1);
  if (p.size() == 1 && isSepOf(sep, p[0])) return std::string(p);
  if (sep == '\\' && p.size() == 2 && p[1] == ':') return "\\";  // the drive root
  size_t s = sep == '\\' ? p.find_last_of("\\/") : p.rfind('/');
  return std::string(s == std::string_view::npos ? p : p.substr(s + 1));
}

// Lexical clean: one separator, no "." elements, ".." resolved, no trailing separator except
// the root's own ("/", "C:\\"). A Windows path ("C:...", "\\\\host...") gets backslashes.
std::string cleanPath(std::string_view p) {
  if (p.empty()) return ".";
  const char sep = os::pathSeparatorOf(p);
  std::string root;
  if (sep == '/') {
    if (p.front() == '/') root = "/";
  } else if (p[1] == ':') {
    root = std::string(p.substr(0, 2));
    if (p.size() > 2 && isSepOf(sep, p[2])) root += '\\';
    p.remove_prefix(2);
  } else {
    root = "\\\\";
  }
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i < p.size()) {
    size_t j = i;
    while (j < p.size() && !isSepOf(sep, p[j])) ++j;
    std::string_view part = p.substr(i, j - i);
    if (part.empty() || part == ".") {
    } else if (part == "..") {
      if (!parts.empty() && parts.back() != "..") parts.pop_back();
      else if (root.empty()) parts.push_back(part);
    } else {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string out = root;
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k) out += sep;
    out += parts[k];
  }
  return out.empty() ? "." : out;
}

bool isPseudoRoot(const std::string& cleanRoot) {
  for (std::string_view p : {"/proc", "/sys", "/dev"}) {
    if (cleanRoot == p || (cleanRoot.size() > p.size() && cleanRoot.compare(0, p.size(), p) == 0 &&
                           cleanRoot[p.size()] == '/'))
      return true;
  }
  return false;
}

std::string driveListText(const std::vector<std::string>& drives) {
  std::string out = "[";
  out += join(drives, " ");
  out += ']';
  return out;
}

std::string ms(std::chrono::nanoseconds d) { return formatDurationCompact(d); }

// A configured root as the walk uses it.
struct Root {
  std::string text;   // as configured (becomes Dir of its top-level entries)
  std::string clean;  // for joining
};

std::vector<Root> rootsOf(const std::vector<std::string>& drives) {
  std::vector<Root> out;
  for (const auto& d : drives) {
    std::string r = driveRoot(d);
    if (r.empty()) continue;
    out.push_back({r, cleanPath(r)});
  }
  return out;
}

// Devices of the configured roots: the walk never crosses into another mount.
std::vector<uint64_t> rootDevices(os::DirReader& reader, const std::vector<Root>& roots) {
  std::vector<uint64_t> devs;
  for (const auto& r : roots) {
    auto st = reader.stat(r.clean);
    if (st.status == os::StatStatus::kOk) devs.push_back(st.info.device);
  }
  return devs;
}

std::shared_ptr<const DirTimes> snapshotDirTimes(os::DirReader& reader,
                                                 const std::vector<Root>& roots,
                                                 const std::vector<uint64_t>& devices) {
  auto times = std::make_shared<DirTimes>();
  for (const auto& r : roots) {
    auto listing = reader.list(r.clean);
    if (!listing) continue;
    for (const auto& e : *listing) {
      if (!e.metaOk || !enterable(e, r.clean, devices)) continue;
      (*times)[joinPath(r.clean, e.name)] = e.modTime;
    }
  }
  return times;
}

}  // namespace

// ---------------------------------------------------------------- FileIndex

FileIndex::FileIndex(FileIndexOptions opts)
    : opts_(std::move(opts)),
      dataFile_(opts_.dataDir / "fileindex.json"),
      snap_(std::make_shared<Snapshot>()),
      saves_(std::make_unique<TaskPool>(1, 4)),
      walks_(std::make_unique<TaskPool>(2, 4)) {
  if (!opts_.clock) opts_.clock = std::make_shared<SystemClock>();
  if (!opts_.wait) opts_.wait = [this](std::chrono::milliseconds d) { return stop_.waitFor(d); };
}

FileIndex::~FileIndex() {
  abort_ = true;
  stop_.stop();
  letGo();
  {
    std::lock_guard lk(threadsMu_);
    for (auto& t : threads_)
      if (t.joinable()) t.join();
  }
  walks_.reset();
  saves_.reset();
}

namespace {
// A load that takes longer than this (a very slow disk) no longer holds searches back.
constexpr auto kLoadWait = std::chrono::seconds(10);
}  // namespace

std::shared_ptr<const Snapshot> FileIndex::current() const {
  std::shared_lock lk(mu_);
  if (loading_) loaded_.wait_for(lk, kLoadWait, [this] { return !loading_; });
  return snap_;
}

void FileIndex::loadEnded() {
  {
    std::unique_lock lk(mu_);
    loading_ = false;
  }
  loaded_.notify_all();
}

void FileIndex::letGo() {
  {
    std::lock_guard lk(goMu_);
    go_ = true;
  }
  goCv_.notify_all();
}

void FileIndex::beginLoad() {
  std::lock_guard lk(threadsMu_);
  if (taskStarted_) return;
  taskStarted_ = true;
  {
    std::unique_lock slk(mu_);
    loading_ = !replaced_ && !indexing_;
  }
  threads_.emplace_back([this] {
    // Searches wait for the list, then scan it until its name index is ready a moment later.
    bool loaded = load();
    loadEnded();
    if (loaded && opts_.onChange) opts_.onChange();
    if (loaded) buildNameIndex();
    {
      std::unique_lock g(goMu_);
      goCv_.wait(g, [this] { return go_; });
    }
    if (!stop_.stopped()) runRefreshLoop();
  });
}

void FileIndex::start() {
  beginLoad();
  letGo();
}

void FileIndex::stop() {
  stop_.stop();
  letGo();
}

size_t FileIndex::threads() const {
  return opts_.walkThreads ? opts_.walkThreads
                           : std::clamp<size_t>(std::thread::hardware_concurrency(), 1, 8);
}

void FileIndex::runRefreshLoop() {
  {
    auto s = current();
    int64_t age = opts_.clock->unixSeconds() - s->indexedAt;
    if (s->table->size() == 0 ||
        age > std::chrono::duration_cast<std::chrono::seconds>(kRefreshInterval).count())
      reindex();
  }
  while (!abort_) {
    if (opts_.wait(std::chrono::duration_cast<std::chrono::milliseconds>(kRefreshInterval))) return;
    if (hasChangedDirs()) reindex();
    else writeLog(kInfo, "reindex: skipped — no directory changes detected");
  }
}

void FileIndex::reindexAsync() {
  // A request during a walk is dropped now rather than when its task gets to run.
  if (isIndexing()) {
    writeLog(kInfo, "reindex: already running, skipping");
    return;
  }
  if (!walks_->trySubmit([this] { reindex(); }))
    writeLog(kInfo, "reindex: already running, skipping");
}

void FileIndex::reindex() {
  {
    std::unique_lock lk(mu_);
    if (indexing_) {
      lk.unlock();
      writeLog(kInfo, "reindex: already running, skipping");
      return;
    }
    indexing_ = true;
  }
  if (!opts_.reader) {
    writeLog(kError, "reindex: no folder reader");
    std::unique_lock lk(mu_);
    indexing_ = false;
    return;
  }
  FileIndexSettings cfg = opts_.settings ? opts_.settings() : FileIndexSettings{};
  writeLog(kInfo, "reindex: starting (drives=%s, hidden=%s)", driveListText(cfg.drives).c_str(),
           cfg.hidden ? "true" : "false");
  const Clock& clock = *opts_.clock;
  auto start = clock.monotonic();

  auto snap = std::make_shared<Snapshot>();
  auto table = std::make_shared<EntryTable>();
  auto roots = rootsOf(cfg.drives);
  auto devices = rootDevices(*opts_.reader, roots);
  WalkRules rules;
  rules.includeHidden = cfg.hidden;
  rules.devices = devices;
  const size_t maxFiles = cfg.maxFiles ? cfg.maxFiles : opts_.maxFiles;
  rules.maxFiles = maxFiles;
  rules.perFolder = kMaxEntriesPerFolder;
  rules.maxDepth = kMaxWalkDepth;
  rules.threads = threads();
  rules.abort = &abort_;
  NameIndexBuilder names(threads());
  rules.names = &names;
  PathSet before;  // paths of the roots walked so far, filled only once a second root comes
  uint32_t walkedUpTo = 0;
  for (const auto& r : roots) {
    auto st = opts_.reader->stat(r.clean);
    if (st.status == os::StatStatus::kNotFound) {
      writeLog(kInfo, "reindex: drive %s not found, skipping", r.text.c_str());
      continue;
    }
    if (isPseudoRoot(r.clean)) {
      writeLog(kInfo, "reindex: drive %s is a pseudo file system, skipping", r.text.c_str());
      continue;
    }
    before.addFrom(*table, walkedUpTo);
    walkedUpTo = uint32_t(table->size());
    auto t0 = clock.monotonic();
    size_t count = table->size();
    walkRoot(*opts_.reader, r.text, r.clean, *table, before, rules);
    writeLog(kInfo, "reindex: drive %s — %zu files in %s", r.text.c_str(), table->size() - count,
             ms(clock.monotonic() - t0).c_str());
    if (table->size() >= maxFiles) {
      writeLog(kInfo, "reindex: hit max files limit (%zu)", maxFiles);
      break;
    }
  }
  {
    PathSet drop;  // swapped out: a moved-in empty one would leave its text's room in place
    std::swap(before, drop);
  }

  // What the walk's folder reads freed goes back before the name index's lists are joined,
  // the build's largest moment.
  releaseFreedMemory();
  auto buildStart = clock.monotonic();
  table->shrink();
  names.add(*table, uint32_t(table->size()), false);
  snap->names = std::make_unique<NameIndex>(names.finish());
  snap->table = std::move(table);
  snap->dirModTimes = snapshotDirTimes(*opts_.reader, roots, devices);
  snap->indexedAt = clock.unixSeconds();
  if (abort_) {
    std::unique_lock lk(mu_);
    indexing_ = false;
    return;
  }
  size_t files = snap->table->size(), trigrams = snap->names->size();
  {
    std::unique_lock lk(mu_);
    snap_ = snap;
    indexing_ = false;
    replaced_ = true;
  }
  auto built = clock.monotonic() - buildStart;
  releaseFreedMemory();
  if (opts_.onChange) opts_.onChange();
  std::shared_ptr<const Snapshot> toSave = snap;
  saves_->submit([this, toSave] {
    std::lock_guard lk(saveMu_);
    writeIndexFile(dataFile_, *toSave);
  });
  writeLog(kInfo, "reindex: done — %zu files, %zu trigrams, index built in %s, total %s", files,
           trigrams, ms(built).c_str(), ms(clock.monotonic() - start).c_str());
}

bool FileIndex::load() {
  auto snap = std::make_shared<Snapshot>();
  auto table = std::make_shared<EntryTable>();
  int64_t indexedAt = 0;
  if (!readIndexFile(dataFile_, *table, indexedAt)) return false;
  table->shrink();
  snap->table = std::move(table);
  snap->indexedAt = indexedAt;
  {
    std::unique_lock lk(mu_);
    if (replaced_ || indexing_) return false;
    snap_ = snap;
    loading_ = false;
  }
  loaded_.notify_all();
  releaseFreedMemory();
  return true;
}

void FileIndex::buildNameIndex() {
  auto s = current();
  if (s->names || s->table->size() == 0) return;
  auto next = std::make_shared<Snapshot>();
  next->table = s->table;
  next->dirModTimes = s->dirModTimes;
  next->indexedAt = s->indexedAt;
  auto t0 = opts_.clock->monotonic();
  next->names = std::make_unique<NameIndex>(NameIndex::build(*s->table, threads()));
  size_t trigrams = next->names->size();
  {
    std::unique_lock lk(mu_);
    if (snap_ != s) return;  // a walk published meanwhile: its own index stands
    snap_ = std::move(next);
  }
  releaseFreedMemory();
  writeLog(kInfo, "index: name index over the loaded list — %zu trigrams in %s", trigrams,
           ms(opts_.clock->monotonic() - t0).c_str());
}

void FileIndex::save() const {
  auto s = current();
  std::lock_guard lk(saveMu_);
  writeIndexFile(dataFile_, *s);
}

void FileIndex::waitForSaves() {
  if (saves_) saves_->drain();
}

FileIndex::Stats FileIndex::getStats() const {
  std::shared_lock lk(mu_);
  if (loading_) loaded_.wait_for(lk, kLoadWait, [this] { return !loading_; });
  return {snap_->table->size(), snap_->indexedAt, indexing_};
}

bool FileIndex::isIndexing() const {
  std::shared_lock lk(mu_);
  return indexing_;
}

size_t FileIndex::trigramCount() const {
  auto s = current();
  return s->names ? s->names->size() : 0;
}

size_t FileIndex::memoryBytes() const {
  auto s = current();
  return s->table->memoryBytes() + (s->names ? s->names->memoryBytes() : 0);
}

bool FileIndex::hasChangedDirs() const {
  auto s = current();
  if (!s->dirModTimes) return true;
  if (!opts_.reader) return false;
  FileIndexSettings cfg = opts_.settings ? opts_.settings() : FileIndexSettings{};
  auto roots = rootsOf(cfg.drives);
  auto devices = rootDevices(*opts_.reader, roots);
  for (const auto& r : roots) {
    auto listing = opts_.reader->list(r.clean);
    if (!listing) continue;
    for (const auto& e : *listing) {
      if (!e.metaOk || !enterable(e, r.clean, devices)) continue;
      std::string path = joinPath(r.clean, e.name);
      auto it = s->dirModTimes->find(path);
      if (it == s->dirModTimes->end() || it->second != e.modTime) {
        writeLog(kInfo, "reindex: directory changed: %s", path.c_str());
        return true;
      }
    }
  }
  return false;
}

std::vector<uint32_t> FileIndex::getCandidates(std::string_view word) const {
  auto s = current();
  std::vector<uint32_t> out;
  forEachCandidate(*s, lowerEachReplacingInvalid(word), [&](uint32_t id) {
    out.push_back(id);
    return true;
  });
  return out;
}

std::vector<FileEntry> FileIndex::search(std::string_view query, int limit) const {
  auto s = current();
  return searchSnapshot(*s, query, limit);
}

std::string rowFolder(std::string_view dir, std::string_view home) {
  std::string where(dir);
  if (!home.empty()) {
    std::string_view h = home;
    const char sep = os::pathSeparatorOf(h);
    while (h.size() > 1 && isSepOf(sep, h.back())) h.remove_suffix(1);
    if (dir == h) where = "~";
    else if (dir.size() > h.size() && dir.compare(0, h.size(), h) == 0 &&
             isSepOf(sep, dir[h.size()]))
      where = "~" + std::string(dir.substr(h.size()));
  }
  // Cut in the middle, on code point boundaries: both ends tell files apart.
  constexpr size_t kMax = 44, kHead = 16, kTail = 27;
  std::vector<size_t> starts;
  for (size_t i = 0; i < where.size(); ++i)
    if ((static_cast<unsigned char>(where[i]) & 0xC0) != 0x80) starts.push_back(i);
  if (starts.size() <= kMax) return where;
  return where.substr(0, starts[kHead]) + "…" + where.substr(starts[starts.size() - kTail]);
}

std::vector<Item> searchFiles(const FileIndex* index, std::string_view query,
                              std::string_view home) {
  std::vector<Item> out;
  if (!index) return out;
  std::vector<FileEntry> found = index->search(query, kFileSearchLimit);
  out.reserve(found.size());
  for (auto& e : found) {
    Item it;
    it.name = std::move(e.Name);
    const std::string folder = home.empty() ? baseName(e.Dir) : rowFolder(e.Dir, home);
    if (e.IsDir) {
      it.desc = "Folder in " + folder;
    } else {
      it.desc = folder;
      if (e.Size > 0) it.desc += " · " + formatSize(e.Size);
    }
    it.path = std::move(e.Path);
    it.icon = fileIcon(e.Ext, e.IsDir);
    it.category = "file";
    out.push_back(std::move(it));
  }
  return out;
}

}  // namespace tulvo
