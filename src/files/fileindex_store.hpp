#pragma once
// The file index's in-memory tables (internal to src/files): a compact entry table (one text
// arena, interned folders and extensions), the trigram name index in CSR form, the published
// snapshot, searching it, and the fileindex.json reader and writer.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "files/fileindex.hpp"

namespace tulvo::fileindex_detail {

class EntryTable {
 public:
  size_t size() const { return recs_.size(); }
  uint32_t internDir(std::string_view dir);
  /// Appends an entry; answers its number, or kNone when it does not fit the table's limits.
  uint32_t add(std::string_view name, std::string_view path, uint32_t dirId, std::string_view ext,
               int64_t size, int64_t modTime, bool isDir);
  static constexpr uint32_t kNone = 0xFFFFFFFFu;

  std::string_view name(uint32_t i) const;
  std::string_view path(uint32_t i) const { return {text_.data() + recs_[i].pathOff, recs_[i].pathLen}; }
  std::string_view lowerName(uint32_t i) const { return {lower_.data() + recs_[i].lowerOff, recs_[i].lowerLen}; }
  /// Every lower-cased name, concatenated in entry order.
  std::string_view lowerArena() const { return lower_; }
  /// The entry whose lower-cased name covers byte `off` of lowerArena(), searching from `from`.
  uint32_t entryAtLowerOffset(size_t off, uint32_t from) const;
  uint32_t extId(uint32_t i) const { return recs_[i].extId; }
  uint32_t dirId(uint32_t i) const { return recs_[i].dirId; }
  /// The path before "/" + name when the name is the path's last element, else the whole path.
  std::string_view pathFolder(uint32_t i) const {
    const Rec& r = recs_[i];
    if ((r.flags & kDetachedName) || r.pathLen <= r.nameLen) return path(i);
    return {text_.data() + r.pathOff, size_t(r.pathLen - r.nameLen - 1u)};
  }
  std::string_view lowerExt(uint32_t i) const { return extsLower_[recs_[i].extId]; }
  bool isDir(uint32_t i) const { return recs_[i].flags & kDir; }
  std::string_view dir(uint32_t i) const { return dirs_[recs_[i].dirId]; }
  std::string_view ext(uint32_t i) const { return exts_.empty() ? std::string_view() : exts_[recs_[i].extId]; }
  int64_t size(uint32_t i) const { return recs_[i].size; }
  int64_t modTime(uint32_t i) const { return recs_[i].modTime; }
  /// Extension ids whose lower-cased text equals `lowerExt`.
  std::vector<uint32_t> extIdsFor(std::string_view lowerExt) const;
  FileEntry entry(uint32_t i) const;

  /// Set by the walk: entries of one Dir share the folder part of their paths (not assumed for
  /// a loaded list).
  void setFoldersFollowDirs(bool v) { foldersFollowDirs_ = v; }
  bool foldersFollowDirs() const { return foldersFollowDirs_; }
  /// Sizes the tables for a stored list of `fileBytes` bytes, so loading does not regrow them.
  void reserveForFile(size_t fileBytes);
  /// Sizes the tables for `scale` times the entries of `sample`.
  void reserveScaled(const EntryTable& sample, double scale);
  /// Appends every entry of `part` in order, as if each had been add()ed here (folders and
  /// extensions keep their first-seen numbering). False when the result would not fit the
  /// table's limits; the table is then unchanged.
  bool append(const EntryTable& part);
  /// Drops build-only maps, and spare capacity beyond an eighth, once the table is complete.
  void shrink();
  size_t memoryBytes() const;

 private:
  static constexpr uint8_t kDir = 1, kDetachedName = 2;
  struct Rec {
    uint32_t pathOff, lowerOff, dirId, extId;
    uint16_t pathLen, nameLen, lowerLen;
    uint8_t flags;
    int64_t size, modTime;
  };
  std::string text_;   // paths (and names that are not a path's last element)
  std::string lower_;  // lower-cased names
  std::vector<Rec> recs_;
  std::vector<std::string> dirs_;
  std::vector<std::string> exts_, extsLower_;
  std::unordered_map<std::string, uint32_t> dirIds_, extIds_;
  uint32_t lastDirId_ = kNone;
  bool foldersFollowDirs_ = false;
  std::string lastDir_;
};

/// Set of full paths already taken by this walk, holding entry numbers into the walk's table.
class VisitedSet {
 public:
  /// When `path` is new, calls add() (which answers the entry number or kNone) and remembers it.
  /// Answers whether an entry was added.
  bool insertIfAbsent(const EntryTable& t, std::string_view path,
                      const std::function<uint32_t()>& add);

 private:
  void grow(const EntryTable& t);
  std::vector<uint32_t> slots_;
  size_t count_ = 0;
};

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

/// fileindex.json: {"entries":[...],"indexedAt":N}, compact. Errors are ignored.
void writeIndexFile(const std::filesystem::path& file, const Snapshot& s);
/// Serialised form of the file (also used by benchmarks).
std::string serializeIndex(const Snapshot& s);
/// Streams the file into `t`; false (and `t` unspecified) when missing or not of this form.
bool readIndexFile(const std::filesystem::path& file, EntryTable& t, int64_t& indexedAt);
bool parseIndexText(std::string_view text, EntryTable& t, int64_t& indexedAt);
/// Reads the compact form this program writes in blocks of `block` bytes; false for any other
/// layout or a bad text (the caller then parses the whole text).
bool readIndexStream(std::istream& in, size_t block, EntryTable& t, int64_t& indexedAt);
/// The same reader over nlohmann's SAX interface (the build without simdjson uses it).
bool parseIndexTextSax(std::string_view text, EntryTable& t, int64_t& indexedAt);

}  // namespace tulvo::fileindex_detail
