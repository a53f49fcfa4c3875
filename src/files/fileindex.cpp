#include "files/fileindex.hpp"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>
#include <unordered_map>

#include "core/logger.hpp"
#include "core/duration.hpp"
#include "core/fileutil.hpp"
#include "core/strutil.hpp"
#include "core/textcase.hpp"
#include "core/utf8.hpp"
#include "files/entry_table.hpp"
#include "files/index_file.hpp"
#include "files/name_index.hpp"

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

// Last element of a path; the root is its own separator.
std::string baseName(std::string_view p) {
  if (p.empty()) return ".";
  while (p.size() > 1 && p.back() == '/') p.remove_suffix(1);
  if (p == "/") return "/";
  size_t s = p.rfind('/');
  return std::string(s == std::string_view::npos ? p : p.substr(s + 1));
}

// Lexical clean of a '/' path: one separator, no "." elements, ".." resolved, no trailing '/'.
std::string cleanPath(std::string_view p) {
  if (p.empty()) return ".";
  bool rooted = p.front() == '/';
  std::vector<std::string_view> parts;
  size_t i = 0;
  while (i < p.size()) {
    size_t j = p.find('/', i);
    if (j == std::string_view::npos) j = p.size();
    std::string_view part = p.substr(i, j - i);
    if (part.empty() || part == ".") {
    } else if (part == "..") {
      if (!parts.empty() && parts.back() != "..") parts.pop_back();
      else if (!rooted) parts.push_back(part);
    } else {
      parts.push_back(part);
    }
    i = j + 1;
  }
  std::string out = rooted ? "/" : "";
  for (size_t k = 0; k < parts.size(); ++k) {
    if (k) out += '/';
    out += parts[k];
  }
  return out.empty() ? "." : out;
}

std::string joinPath(const std::string& cleanDir, std::string_view name) {
  std::string out;
  out.reserve(cleanDir.size() + 1 + name.size());
  out = cleanDir;
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

std::string extOf(std::string_view name) {
  size_t d = name.rfind('.');
  return d == std::string_view::npos ? std::string() : lowerEachReplacingInvalid(name.substr(d));
}

bool isSkippedFolder(std::string_view name) {
  static const std::string_view kNames[] = {
      "node_modules", ".git", ".svn", ".hg", "__pycache__", ".cache", ".tmp", "$RECYCLE.BIN",
      "System Volume Information", "Windows", "ProgramData", "Recovery", "PerfLogs"};
  for (auto n : kNames)
    if (n == name) return true;
  return false;
}

bool isSkippedExt(std::string_view ext) {
  static const std::string_view kExts[] = {".tmp", ".log", ".bak", ".swp", ".lock",
                                           ".pid", ".cache", ".sys", ".db-journal", ".etl",
                                           ".evtx", ".lnk", ".url"};
  for (auto e : kExts)
    if (e == ext) return true;
  return false;
}

// Top-level folders of the file-system root that hold the system rather than the user's files,
// and the pseudo file systems; skipped when the root "/" itself is listed.
bool isSystemTopFolder(std::string_view name) {
  static const std::string_view kNames[] = {"bin", "boot", "etc", "lib", "lib32", "lib64",
                                            "libx32", "lost+found", "sbin", "snap", "usr", "var",
                                            "proc", "sys", "dev", "run"};
  for (auto n : kNames)
    if (n == name) return true;
  return false;
}

bool isPseudoRoot(const std::string& cleanRoot) {
  for (std::string_view p : {"/proc", "/sys", "/dev"}) {
    if (cleanRoot == p ||
        (cleanRoot.size() > p.size() && cleanRoot.compare(0, p.size(), p) == 0 && cleanRoot[p.size()] == '/'))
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

// Whether a sub-folder of `parentClean` may be entered (and so recorded in the folder-time
// snapshot): not a link, not skipped by name, on a configured device.
bool enterable(const os::DirEntry& e, const std::string& parentClean,
               const std::vector<uint64_t>& devices) {
  if (e.kind != os::EntryKind::kDir || e.isLink) return false;
  if (isSkippedFolder(e.name)) return false;
  if (parentClean == "/" && isSystemTopFolder(e.name)) return false;
  if (e.metaOk && std::find(devices.begin(), devices.end(), e.device) == devices.end()) return false;
  return true;
}

// ---------------------------------------------------------------- the walk

class Walk {
 public:
  Walk(os::DirReader& reader, EntryTable& table, bool includeHidden, std::vector<uint64_t> devices,
       size_t maxFiles, const std::atomic<bool>& abort)
      : reader_(reader), table_(table), hidden_(includeHidden), devices_(std::move(devices)),
        maxFiles_(maxFiles), abort_(abort) {}

  void scanDir(const std::string& dirText, const std::string& dirClean, int depth) {
    if (depth > kMaxWalkDepth || table_.size() >= maxFiles_ || abort_) return;
    auto listing = reader_.list(dirClean);
    if (!listing) return;
    uint32_t dirId = table_.internDir(dirText);
    size_t added = 0;
    for (const auto& e : *listing) {
      if (added >= kMaxEntriesPerFolder) break;
      if (!hidden_ && (e.name.front() == '.' || e.hidden)) continue;
      // A name that is not UTF-8 cannot be shown, stored in JSON or opened again by its text.
      if (!utf8::isValid(e.name)) continue;
      if (e.kind == os::EntryKind::kDir) {
        if (isSkippedFolder(e.name)) continue;
        if (dirClean == "/" && isSystemTopFolder(e.name)) continue;
        std::string path = joinPath(dirClean, e.name);
        if (visited_.insertIfAbsent(table_, path, [&] {
              return table_.add(e.name, path, dirId, std::string_view(), 0, 0, true);
            }))
          ++added;
        if (enterable(e, dirClean, devices_)) scanDir(path, path, depth + 1);
      } else {
        std::string ext = extOf(e.name);
        if (isSkippedExt(ext)) continue;
        if (!e.metaOk) continue;
        std::string path = joinPath(dirClean, e.name);
        if (visited_.insertIfAbsent(table_, path, [&] {
              return table_.add(e.name, path, dirId, ext, e.size, e.modTime, false);
            }))
          ++added;
      }
    }
  }

 private:
  os::DirReader& reader_;
  EntryTable& table_;
  bool hidden_;
  std::vector<uint64_t> devices_;
  size_t maxFiles_;
  const std::atomic<bool>& abort_;
  VisitedSet visited_;
};

std::shared_ptr<const DirTimes> snapshotDirTimes(os::DirReader& reader, const std::vector<Root>& roots,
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
    : opts_(std::move(opts)), dataFile_(opts_.dataDir / "fileindex.json"),
      snap_(std::make_shared<Snapshot>()), saves_(std::make_unique<TaskPool>(1, 4)),
      walks_(std::make_unique<TaskPool>(2, 4)) {
  if (!opts_.clock) opts_.clock = std::make_shared<SystemClock>();
  if (!opts_.wait) opts_.wait = [this](std::chrono::milliseconds d) { return stop_.waitFor(d); };
}

FileIndex::~FileIndex() {
  abort_ = true;
  stop_.stop();
  {
    std::lock_guard lk(threadsMu_);
    for (auto& t : threads_)
      if (t.joinable()) t.join();
  }
  walks_.reset();
  saves_.reset();
}

std::shared_ptr<const Snapshot> FileIndex::current() const {
  std::shared_lock lk(mu_);
  return snap_;
}

void FileIndex::start() {
  std::lock_guard lk(threadsMu_);
  threads_.emplace_back([this] {
    load();
    runRefreshLoop();
  });
}

void FileIndex::stop() { stop_.stop(); }

void FileIndex::runRefreshLoop() {
  {
    auto s = current();
    int64_t age = opts_.clock->unixSeconds() - s->indexedAt;
    if (s->table.size() == 0 || age > std::chrono::duration_cast<std::chrono::seconds>(kRefreshInterval).count())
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
  auto roots = rootsOf(cfg.drives);
  auto devices = rootDevices(*opts_.reader, roots);
  Walk walk(*opts_.reader, snap->table, cfg.hidden, devices, opts_.maxFiles, abort_);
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
    auto t0 = clock.monotonic();
    size_t before = snap->table.size();
    walk.scanDir(r.text, r.clean, 0);
    writeLog(kInfo, "reindex: drive %s — %zu files in %s", r.text.c_str(),
             snap->table.size() - before, ms(clock.monotonic() - t0).c_str());
    if (snap->table.size() >= opts_.maxFiles) {
      writeLog(kInfo, "reindex: hit max files limit (%zu)", opts_.maxFiles);
      break;
    }
  }

  auto buildStart = clock.monotonic();
  snap->table.setFoldersFollowDirs(true);
  snap->table.shrink();
  snap->names = std::make_unique<NameIndex>(NameIndex::build(snap->table));
  snap->dirModTimes = snapshotDirTimes(*opts_.reader, roots, devices);
  snap->indexedAt = clock.unixSeconds();
  if (abort_) {
    std::unique_lock lk(mu_);
    indexing_ = false;
    return;
  }
  size_t files = snap->table.size(), trigrams = snap->names->size();
  {
    std::unique_lock lk(mu_);
    snap_ = snap;
    indexing_ = false;
    replaced_ = true;
  }
  auto built = clock.monotonic() - buildStart;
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
  int64_t indexedAt = 0;
  if (!readIndexFile(dataFile_, snap->table, indexedAt)) return false;
  snap->table.shrink();
  snap->indexedAt = indexedAt;
  std::unique_lock lk(mu_);
  if (replaced_ || indexing_) return false;
  snap_ = snap;
  return true;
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
  return {snap_->table.size(), snap_->indexedAt, indexing_};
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
  return s->table.memoryBytes() + (s->names ? s->names->memoryBytes() : 0);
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

std::vector<Item> searchFiles(const FileIndex* index, std::string_view query) {
  std::vector<Item> out;
  if (!index) return out;
  for (auto& e : index->search(query, kFileSearchLimit)) {
    Item it;
    it.name = e.Name;
    if (e.IsDir) {
      it.desc = "Folder in " + baseName(e.Dir);
    } else {
      it.desc = baseName(e.Dir);
      if (e.Size > 0) it.desc += " · " + formatSize(e.Size);
    }
    it.path = e.Path;
    it.icon = fileIcon(e.Ext, e.IsDir);
    it.category = "file";
    out.push_back(std::move(it));
  }
  return out;
}

}  // namespace tulvo
