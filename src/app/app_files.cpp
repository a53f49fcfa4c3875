// File index, recent files and compression.
#include "app/app.hpp"
#include "core/logger.hpp"
#include "files/fileindex.hpp"
#include "files/fileutils.hpp"

namespace tulvo {

struct FilesArea {
  std::shared_ptr<FileIndex> index;
};

void App::startFiles() {
  auto area = std::make_shared<FilesArea>();
  FileIndexOptions o;
  o.dataDir = dataDir();
  o.clock = clock_;
  o.reader = os_->dirReader;
  // Each walk reads the live settings, so a changed drive list applies to the next walk.
  o.settings = [this] {
    Settings s = settingsCopy();
    return FileIndexSettings{s.indexDrives, s.indexHidden};
  };
  if (!o.reader) {
    writeLog(kError, "reindex: no folder reader on this platform");
    return;
  }
  area->index = std::make_shared<FileIndex>(std::move(o));
  area->index->start();
  filesArea_ = area;
}

void App::stopFiles() {
  if (filesArea_ && filesArea_->index) filesArea_->index->stop();
}

std::vector<Item> App::searchFiles(std::string query) {
  auto area = filesArea_;
  return tulvo::searchFiles(area ? area->index.get() : nullptr, query, os_->drives->rowHome());
}

std::string App::reindexFiles() {
  auto area = filesArea_;
  if (!area || !area->index) return "File indexer not initialized";
  area->index->reindexAsync();
  return "Re-indexing started...";
}

std::optional<FileIndex::Stats> App::getFileIndexStats() {
  auto area = filesArea_;
  if (!area || !area->index) return std::nullopt;
  return area->index->getStats();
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
