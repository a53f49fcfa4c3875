#pragma once
// The file index's trigram name index in CSR form (internal to src/files), the published
// snapshot, and searching it.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "files/entry_table.hpp"
#include "files/file_entry.hpp"

namespace tulvo::fileindex_detail {

/// trigram -> ascending entry numbers, as sorted keys with offsets into one posting array.
class NameIndex {
 public:
  static NameIndex build(const EntryTable& t);
  size_t size() const { return keys_.size(); }
  /// The list of a trigram key, or nullptr/0 when absent.
  std::pair<const uint32_t*, size_t> find(uint64_t key) const;
  size_t memoryBytes() const;

 private:
  std::vector<uint64_t> keys_;
  std::vector<uint32_t> offs_;
  std::vector<uint32_t> postings_;
};

/// Three code points packed into one key.
inline uint64_t trigramKey(char32_t a, char32_t b, char32_t c) {
  return (uint64_t(a) << 42) | (uint64_t(b) << 21) | uint64_t(c);
}

using DirTimes = std::unordered_map<std::string, int64_t>;

/// What a search sees; never changed once published.
struct Snapshot {
  EntryTable table;
  std::unique_ptr<NameIndex> names;              // null after a load, before the first walk
  std::shared_ptr<const DirTimes> dirModTimes;   // null before the first walk of this run
  int64_t indexedAt = 0;                         // Unix seconds
};

/// Calls fn(entry number) for each candidate of a lower-cased word, in order, until it answers false.
void forEachCandidate(const Snapshot& s, const std::string& lowerWord,
                      const std::function<bool(uint32_t)>& fn);
std::vector<FileEntry> searchSnapshot(const Snapshot& s, std::string_view query, int limit);

}  // namespace tulvo::fileindex_detail
