// File index, recent files and compression.
#include <atomic>
#include <mutex>

#include "app/app.hpp"
#include "core/logger.hpp"
#include "files/fileindex.hpp"
#include "files/fileutils.hpp"

namespace tulvo {

struct FilesArea {
  std::shared_ptr<FileIndex> index;
  // Step 13 ran. Before that the index only loads its saved list, and answers searches while
  // start-up runs; a start-up that ends without step 13 drops it.
  std::atomic<bool> started{false};
};

namespace {

// Guards App::filesArea_: start-up sets it while page calls read it.
std::mutex gFilesMu;

}  // namespace

static std::shared_ptr<FilesArea> filesOf(const std::shared_ptr<FilesArea>& p) {
  std::lock_guard lk(gFilesMu);
  return p;
}

void App::preloadFiles() {
  if (!os_->dirReader) return;
  auto area = std::make_shared<FilesArea>();
  FileIndexOptions o;
  o.dataDir = dataDir();
  o.clock = clock_;
  o.reader = os_->dirReader;
  // Each walk reads the live settings, so a changed drive list applies to the next walk.
  o.settings = [this] {
    Settings s = settingsCopy();
    return FileIndexSettings{s.indexDrives, s.indexHidden, indexFileLimit(s)};
  };
  o.onChange = [this] { resultsChanged(); };
  area->index = std::make_shared<FileIndex>(std::move(o));
  area->index->beginLoad();
  std::lock_guard lk(gFilesMu);
  filesArea_ = area;
}

void App::startFiles() {
  auto area = filesOf(filesArea_);
  if (!area) {
    writeLog(kError, "reindex: no folder reader on this platform");
    return;
  }
  area->index->start();
  area->started = true;
}

void App::dropUnstartedFiles() {
  std::shared_ptr<FilesArea> gone;
  {
    std::lock_guard lk(gFilesMu);
    if (filesArea_ && !filesArea_->started) gone = std::move(filesArea_);
  }
  // Out of the lock: the index joins its loading task.
}

void App::stopFiles() {
  if (auto area = filesOf(filesArea_)) area->index->stop();
}

// The index a page call may use: started, or still loading while start-up runs.
static FileIndex* usableIndex(const std::shared_ptr<FilesArea>& area, bool startingUp) {
  return area && (area->started || startingUp) ? area->index.get() : nullptr;
}

std::vector<Item> App::searchFiles(std::string query) {
  auto area = filesOf(filesArea_);
  return tulvo::searchFiles(usableIndex(area, startingUp_), query, os_->drives->rowHome());
}

std::string App::reindexFiles() {
  auto area = filesOf(filesArea_);
  if (!area || !area->started) return "File indexer not initialized";
  area->index->reindexAsync();
  return "Re-indexing started...";
}

std::optional<FileIndex::Stats> App::getFileIndexStats() {
  auto area = filesOf(filesArea_);
  FileIndex* index = usableIndex(area, startingUp_);
  if (!index) return std::nullopt;
  return index->getStats();
}

std::string App::compressFile(std::string path) {
  if (path.empty()) return "Error: no file or folder to compress";
  // A trailing separator would put the archive inside the folder being packed.
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // A file system's root has no name to give its archive, which would land inside it.
  if (std::filesystem::path(path).filename().empty())
    return "Error: cannot compress the root of a file system";
  std::string archive = path + ".zip";
  if (auto st = compressToZip(path, archive); !st) return "Error: " + st.error();
  return archive;
}

}  // namespace tulvo
