#pragma once
// The clipboard history: entries newest first, limited in length, saved as clipboard.json (with a
// backup) in the data folder, images kept as files in clip_images, mirrored into a trigram index.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <shared_mutex>
#include <string>
#include <vector>

#include "core/clock.hpp"
#include "core/json.hpp"
#include "core/record.hpp"
#include "core/result.hpp"
#include "os/secrets.hpp"
#include "personal/ngram.hpp"
#include "personal/record_io.hpp"

namespace tulvo::personal {

struct ClipboardEntry {
  std::string id;        // "clip_" + Unix milliseconds at capture
  std::string type;      // "text" or "image"
  std::string category;
  std::string content;   // text; source path of a copied file; image file name in clip_images
  std::string preview;
  std::string ocrText;   // never filled by capture; kept from stored files
  std::string metadata;  // source path of a copied file
  int64_t fileSize = 0;
  int64_t timestamp = 0;  // Unix seconds
  bool operator==(const ClipboardEntry&) const = default;
};

constexpr auto recordDef(const ClipboardEntry*) {
  using E = ClipboardEntry;
  return record<E>(
      "ClipboardEntry", field("id", &E::id), field("type", &E::type),
      field("category", &E::category), field("content", &E::content), field("preview", &E::preview),
      field("ocrText", &E::ocrText, Presence::omitEmpty),
      field("metadata", &E::metadata, Presence::omitEmpty),
      field("fileSize", &E::fileSize, Presence::omitEmpty), field("timestamp", &E::timestamp));
}
void to_json(json& j, const ClipboardEntry& e);
/// Reads one stored entry; missing keys stay empty, a value of the wrong type is an error.
Result<ClipboardEntry> clipboardEntryFromJson(const json& j);

/// Image entries whose content is longer than this hold the base64 PNG itself (older layout).
inline constexpr size_t kMaxImageFileNameLen = 100;
inline constexpr int kClipboardHistoryLimit = 500;

/// "link", "file", "color", "code" or "text".
std::string detectTextCategory(const std::string& text);
/// Whether the text looks like it holds a credential.
bool isSensitiveContent(const std::string& text);

class ClipboardManager {
 public:
  /// Loads clipboard.json from `dataDir` (falling back to its backup) and indexes the history.
  ClipboardManager(std::filesystem::path dataDir, int maxItems,
                   std::shared_ptr<os::Secrets> secrets, const Clock& clock);

  /// Runs after each added entry. Set once, before captures start.
  void setOnChange(std::function<void()> cb) { onChange_ = std::move(cb); }

  // --- the store ---
  /// A fresh entry id ("clip_" + Unix milliseconds), later than every id of the history.
  std::string newId();
  /// Puts a new entry in front, trims to the limit, indexes and saves it.
  void addEntry(ClipboardEntry e);
  /// Both answer the save's error; the history then keeps what the file keeps.
  Status deleteEntry(const std::string& id);
  Status clear();
  /// Sets the limit and cuts the history to it (without saving; call save()).
  void limitHistory(int maxItems);
  /// Writes the whole history (backup first) and sweeps image files no entry names. Failures
  /// are logged and answered.
  Status save();

  /// Announces an image file about to be written to clip_images for an entry not added yet, so
  /// that no save running meanwhile sweeps it. addEntry (or releaseImage on failure) ends it.
  void reserveImage(const std::string& fileName);
  void releaseImage(const std::string& fileName);

  // --- queries (copies; image files inlined as base64) ---
  std::vector<ClipboardEntry> getHistory() const;
  std::vector<ClipboardEntry> searchClipboard(const std::string& query,
                                              const std::string& category) const;
  std::map<std::string, int> getCategories() const;
  std::vector<ClipboardEntry> filterByCategory(const std::string& category) const;
  std::string getClipboardImage(const std::string& id) const;
  std::string getImagePath(const std::string& id) const;
  int64_t fileSize(const std::string& id) const;

  /// The newest entry, if any (a copy, not inlined).
  std::optional<ClipboardEntry> newest() const;
  size_t size() const;

  // --- the monitor's pause ---
  /// The monitor ignores clipboard changes for the next 3 seconds.
  void pauseMonitor();
  bool paused() const;
  int64_t pauseUntil() const { return pauseUntil_.load(); }

  const std::filesystem::path& imageDir() const { return imageDir_; }
  const std::filesystem::path& dataFile() const { return dataFile_; }
  const Clock& clock() const { return clock_; }

 private:
  void load();
  Result<std::vector<ClipboardEntry>> parseStored(const std::string& bytes) const;
  void rebuildIndex();
  void cleanupOrphanedImages();
  void inlineImage(ClipboardEntry& e) const;
  std::vector<ClipboardEntry> inlined(std::vector<ClipboardEntry> v) const;

  std::vector<ClipboardEntry> entries_;
  IdSequence ids_{"clip_"};  // under mu_
  int maxItems_;
  mutable std::shared_mutex mu_;
  std::filesystem::path dataDir_;
  TrigramIndex searchIndex_;
  std::filesystem::path dataFile_;
  std::filesystem::path imageDir_;
  std::atomic<int64_t> pauseUntil_{0};
  std::function<void()> onChange_;

  std::shared_ptr<os::Secrets> secrets_;
  const Clock& clock_;
  std::mutex saveMu_;                  // one save at a time: backup rename and write pair up
  std::mutex imageMu_;                 // the sweep against image files being written
  std::multiset<std::string> pendingImages_;
};

}  // namespace tulvo::personal
