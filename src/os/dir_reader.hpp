#pragma once
// Folder listings with the metadata the file index needs, one call per folder.
//
// Threads: index walks and the refresh check call from their pool threads, several at once;
// thread-safe.
// Absent: always present; an unreadable folder answers an error and the walk skips it.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace tulvo::os {

enum class EntryKind : uint8_t { kFile, kDir, kOther };

/// What a listing knows about one name. For a symbolic link, kind/size/modTime/device describe
/// its target and `isLink` is set; a dangling link has metaOk false.
struct DirEntry {
  std::string name;
  EntryKind kind = EntryKind::kOther;
  bool isLink = false;
  bool hidden = false;   // the platform's hidden attribute (always false where none exists)
  bool metaOk = false;   // size/modTime/device could be read
  int64_t size = 0;      // bytes
  int64_t modTime = 0;   // Unix seconds
  uint64_t device = 0;   // file-system id; entries on one mount share it
};

/// One folder's listing with every name in one text, so a folder costs a few allocations rather
/// than one per name (many threads share one heap). Reused from folder to folder.
struct DirListing {
  struct Entry {
    uint32_t nameOff = 0, nameLen = 0;  // in `names`
    EntryKind kind = EntryKind::kOther;
    bool isLink = false, hidden = false, metaOk = false;  // as in DirEntry
    int64_t size = 0, modTime = 0;
    uint64_t device = 0;
  };
  std::string names;
  std::vector<Entry> entries;
  std::string_view name(const Entry& e) const { return {names.data() + e.nameOff, e.nameLen}; }
  void clear() {
    names.clear();
    entries.clear();
  }
  /// The listing as one record per entry (for `DirReader::list`).
  std::vector<DirEntry> toEntries() const;
};

enum class StatStatus : uint8_t { kOk, kNotFound, kFailed };

struct PathStat {
  StatStatus status = StatStatus::kFailed;
  DirEntry info;  // name left empty
};

/// Folder names no walk enters or lists, at any depth, compared exactly: version-control and
/// package caches, the recycle bin and the system's own folders.
bool isNeverEnteredFolder(std::string_view name);

/// The separator of paths of `root`'s form: '\\' for a drive ("C:...") or a share ("\\\\host"),
/// else '/'. Stays the same for every path below the root.
char pathSeparatorOf(std::string_view root);
/// `dir` joined with `name` by one separator of `dir`'s form (none added after a trailing one).
std::string joinPath(std::string_view dir, std::string_view name);

class DirReader {
 public:
  virtual ~DirReader() = default;
  /// Lists `dir` in ascending byte order of the names ("." and ".." left out). An unreadable
  /// folder answers an error. Thread-safe.
  virtual Result<std::vector<DirEntry>> list(const std::string& dir) = 0;
  /// The same listing into `out` (cleared first); false, with `out` empty, for an unreadable
  /// folder. The default goes through list().
  virtual bool listInto(const std::string& dir, DirListing& out);
  /// Metadata of one path, following links.
  virtual PathStat stat(const std::string& path) = 0;
};

}  // namespace tulvo::os
