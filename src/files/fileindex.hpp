#pragma once
// The index of file and folder names over the configured drives: a background walk, a trigram
// name index for searches that never touch the disk, and fileindex.json so a restart needs no walk.
//
// Readers never block on a walk: every walk builds a private snapshot and publishes it whole
// (shared_ptr swap), so a search sees the old or the new index, never a mixture.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/clock.hpp"
#include "core/item.hpp"
#include "core/stop_signal.hpp"
#include "core/task_pool.hpp"
#include "files/file_entry.hpp"
#include "os/dir_reader.hpp"

namespace tulvo {

/// What the walk reads from the live settings at the start of each walk.
struct FileIndexSettings {
  std::vector<std::string> drives;  // "indexDrives": roots, optionally followed by " (label)"
  bool hidden = true;  // "indexHidden"
  size_t maxFiles = 0;  // "indexMaxFiles" as the walk's entry mark; 0: FileIndexOptions::maxFiles
};

struct FileIndexOptions {
  std::filesystem::path dataDir;  // fileindex.json goes here
  std::shared_ptr<const Clock> clock;
  std::shared_ptr<os::DirReader> reader;
  std::function<FileIndexSettings()> settings;
  /// Waits up to the given time for the stop signal; answers true when it fired. Tests replace
  /// it to drive the refresh loop without sleeping; the default waits on the index's StopSignal.
  std::function<bool(std::chrono::milliseconds)> wait;
  size_t maxFiles = 500000;  // the walk's entry mark unless the settings name one (tests lower it)
  size_t walkThreads = 0;  // threads of a walk and a name index build; 0: one per core, at most 8
  /// Called (on the index's threads) after a loaded list or a walk's result is published.
  std::function<void()> onChange;
};

/// Walk limits.
inline constexpr size_t kMaxEntriesPerFolder = 10000;
inline constexpr int kMaxWalkDepth = 10;
inline constexpr std::chrono::minutes kRefreshInterval{30};
inline constexpr int kFileSearchLimit = 30;

namespace fileindex_detail {
struct Snapshot;
}

class FileIndex {
 public:
  /// Does not read the disk: load() and Start() do that.
  explicit FileIndex(FileIndexOptions opts);
  /// Signals stop, abandons a walk in progress and joins the background threads.
  ~FileIndex();
  FileIndex(const FileIndex&) = delete;
  FileIndex& operator=(const FileIndex&) = delete;

  /// Starts the background task and returns at once: it loads fileindex.json and builds its name
  /// index, walks when the list is empty or older than 30 minutes, then re-checks every 30 minutes
  /// until stop().
  void start();
  /// Starts only the load of fileindex.json (and its name index) on the background task; start()
  /// later lets the same task go on to the refresh loop. Searches and statistics wait for the
  /// load, so an index that exists on disk never answers empty while it is being read.
  void beginLoad();
  /// Signals the refresh loop to end (a walk in progress still completes).
  void stop();
  /// The refresh loop itself, run by Start() on its own thread; public for tests, which call it
  /// with a scripted `wait` option. Returns when the wait reports the stop signal.
  void runRefreshLoop();

  /// One full walk; returns when the new index is published (the file is written afterwards on
  /// a background task). A call while another walk runs is dropped with a log line.
  void reindex();
  /// Starts Reindex on a background thread and returns at once.
  void reindexAsync();

  /// Best matches first, at most `limit`. Never touches the disk. Thread-safe.
  std::vector<FileEntry> search(std::string_view query, int limit) const;
  struct Stats {
    size_t totalFiles = 0;
    int64_t indexedAt = 0;  // Unix seconds; 0 before the first walk or load
    bool indexing = false;
    friend constexpr auto recordDef(const Stats*) {
      return record<Stats>("FileIndexStats", field("totalFiles", &Stats::totalFiles),
                           field("indexedAt", &Stats::indexedAt),
                           field("indexing", &Stats::indexing));
    }
  };
  Stats getStats() const;
  bool isIndexing() const;

  /// Reads fileindex.json (streamed, no DOM). A missing, corrupt or foreign file leaves the index
  /// as it is. Answers whether entries were taken. Publishes only over an index that no walk has
  /// replaced yet.
  bool load();
  /// Builds the name index over a loaded list and publishes it beside the same entries (start()
  /// runs it after load()); nothing when the index already has one or a walk replaced it meanwhile.
  void buildNameIndex();
  /// Writes fileindex.json now (atomic replace); errors are ignored.
  void save() const;
  /// Waits for background saves to finish (tests, shutdown).
  void waitForSaves();
  /// Compares the top-level folders of every root with the snapshot of the last walk.
  bool hasChangedDirs() const;
  /// Entry numbers considered for a word (see the search rules); for tests and benchmarks.
  std::vector<uint32_t> getCandidates(std::string_view word) const;
  /// Distinct trigrams of the current name index (0 without one).
  size_t trigramCount() const;
  /// Bytes held by the current snapshot's tables (benchmarks).
  size_t memoryBytes() const;

  std::filesystem::path dataFile() const { return dataFile_; }

 private:
  /// The published snapshot, once a load begun by beginLoad() has ended.
  std::shared_ptr<const fileindex_detail::Snapshot> current() const;
  void loadEnded();
  void letGo();  // the background task may leave its wait for start()
  size_t threads() const;  // for the walk and the name index build

  FileIndexOptions opts_;
  std::filesystem::path dataFile_;
  StopSignal stop_;
  std::atomic<bool> abort_{false};  // destruction only: a walk stops early

  mutable std::shared_mutex mu_;
  std::shared_ptr<const fileindex_detail::Snapshot> snap_;
  bool indexing_ = false;
  bool replaced_ = false;  // a walk has published (a late load must not overwrite it)
  bool loading_ = false;  // beginLoad() runs a load that has not ended yet
  mutable std::condition_variable_any loaded_;  // with mu_: loading_ went false

  std::mutex goMu_;
  std::condition_variable goCv_;
  bool go_ = false;  // start() or stop() was called
  bool taskStarted_ = false;  // under threadsMu_

  mutable std::mutex saveMu_;  // one writer of fileindex.json (and its .tmp) at a time
  std::mutex threadsMu_;
  std::vector<std::thread> threads_;
  std::unique_ptr<TaskPool> saves_;  // the save after each walk
  std::unique_ptr<TaskPool> walks_;  // ReindexFiles requests (a second one finds the first running)
};

/// Items for App.SearchFiles: Search(query, 30), one "file" item per entry. Empty without an index.
/// With `home` set, each row says where the entry is as its folder's path ("~/src/app",
/// shortened in the middle) rather than the folder's name alone, so files named alike are told
/// apart.
std::vector<Item> searchFiles(const FileIndex* index, std::string_view query,
                              std::string_view home = {});
/// The folder as a row shows it: relative to `home` ("~", "~/a/b") or whole, at most 44
/// characters with the middle cut ("~/projects/tu…/src/files").
std::string rowFolder(std::string_view dir, std::string_view home);

/// The root a drive string names: the text before the first " (" when that is not at the start,
/// trimmed ("C:\ (System)" -> "C:\", "/ (root)" -> "/").
std::string driveRoot(std::string_view drive);

/// Icon name for a lower-cased extension ("folder" for folders, "file" for unknown ones).
std::string fileIcon(std::string_view ext, bool isDir);
/// "0 B", "1023 B", "2 KB", "1.0 MB", "1.0 GB" (units of 1024).
std::string formatSize(int64_t bytes);

}  // namespace tulvo
