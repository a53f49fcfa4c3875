#pragma once
// The file index's walk of one root (internal to src/files): folders are read by a few threads
// at once, and their listings are merged into the table in the order a depth-first walk would
// take them, so the entries, the per-folder and total marks and the visited set come out the
// same as with one thread.
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "files/entry_table.hpp"
#include "files/name_index.hpp"
#include "os/dir_reader.hpp"

namespace tulvo::fileindex_detail {

using os::joinPath;
/// Whether a sub-folder of `parentClean` may be entered (and so recorded in the folder-time
/// snapshot): not a link, not skipped by name, on a configured device.
bool enterable(const os::DirEntry& e, const std::string& parentClean,
               const std::vector<uint64_t>& devices);
bool enterable(os::EntryKind kind, bool isLink, bool metaOk, uint64_t device, std::string_view name,
               const std::string& parentClean, const std::vector<uint64_t>& devices);

/// Full paths taken by earlier roots of a walk, in an arena of their own, so folder readers can
/// ask while the table grows.
class PathSet {
 public:
  /// Adds the paths of entries [from, t.size()).
  void addFrom(const EntryTable& t, uint32_t from);
  bool contains(std::string_view path) const;
  bool empty() const { return count_ == 0; }

 private:
  struct Slot {
    uint64_t hash;
    uint32_t off, len;  // len 0xFFFFFFFF: empty slot
  };
  void grow();
  std::string text_;
  std::vector<Slot> slots_;
  size_t count_ = 0;
};

struct WalkRules {
  bool includeHidden = true;
  std::vector<uint64_t> devices;  // of the configured roots
  size_t maxFiles = 500000;
  size_t perFolder = 10000;  // entries taken from one folder's own listing
  int maxDepth = 10;         // the deepest folder read, below the root
  size_t threads = 1;  // folder readers, the merging thread included
  /// Takes the entries as they are merged, in runs of `nameRun`, so the name index is mostly
  /// built by the time the walk ends (none: built afterwards).
  NameIndexBuilder* names = nullptr;
  size_t nameRun = 1 << 15;
  const std::atomic<bool>* abort = nullptr;
};

/// Walks one root (its Dir text as configured and its cleaned path) into `t`. `before` holds the
/// paths of earlier roots (none for the first). Starts only below the entry mark.
void walkRoot(os::DirReader& reader, const std::string& rootText, const std::string& rootClean,
              EntryTable& t, const PathSet& before, const WalkRules& rules);

}  // namespace tulvo::fileindex_detail
