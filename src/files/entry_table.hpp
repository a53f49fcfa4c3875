#pragma once
// The file index's entry table (internal to src/files): a folder table and, per entry, its
// lower-cased name and a few packed fields, column by column (about a dozen bytes besides the
// name). Paths are never stored whole: an entry's path is its folder's path prefix followed by
// its name, built when asked for. Folder numbers are kept as runs (a folder's entries come
// together), name offsets once per sixteen entries beside each name's length. What does not fit
// that shape (a stored path that is not prefix + name, a name that differs from its lower-cased
// form, a size or time beyond 32 bits, an extension that is not the name's own, a name of 255
// bytes or more) goes to small side tables.
#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "files/file_entry.hpp"
#include "files/pod_buffer.hpp"

namespace tulvo::fileindex_detail {

class EntryTable {
 public:
  size_t size() const { return flags_.size(); }
  /// The folder number of a Dir text (interned; the last one is remembered).
  uint32_t internDir(std::string_view dir);
  /// Appends an entry; answers its number, or kNone when it does not fit the table's limits.
  uint32_t add(std::string_view name, std::string_view path, uint32_t dirId, std::string_view ext,
               int64_t size, int64_t modTime, bool isDir);
  static constexpr uint32_t kNone = 0xFFFFFFFFu;

  std::string_view name(uint32_t i) const;
  /// The length of lowerName(i).
  size_t lowerSize(uint32_t i) const { return lowerLen(i); }
  std::string_view lowerName(uint32_t i) const {
    size_t off = lowerBase_[i / kSpan];
    for (uint32_t j = i & ~(kSpan - 1); j < i; ++j) off += lowerLen(j);
    return {lower_.data() + off, lowerLen(i)};
  }
  /// The full path, built from the folder's prefix and the name.
  std::string path(uint32_t i) const;
  void appendPath(uint32_t i, std::string& out) const;
  /// Whether path(i) equals `p`, without building it.
  bool pathEquals(uint32_t i, std::string_view p) const;
  /// Every lower-cased name, concatenated in entry order.
  std::string_view lowerArena() const { return textOf(lower_); }
  /// The entry whose lower-cased name covers byte `off` of lowerArena(), searching from `from`.
  uint32_t entryAtLowerOffset(size_t off, uint32_t from) const;
  uint32_t dirId(uint32_t i) const;
  /// Whether the path is the folder's prefix followed by the name (then pathFolder() depends on
  /// the folder alone).
  bool pathFollowsFolder(uint32_t i) const { return !(flags_[i] & kDetached); }
  /// The path before the separator that precedes the name; the whole path when it is not
  /// prefix + name.
  std::string_view pathFolder(uint32_t i) const;
  std::string_view lowerExt(uint32_t i) const;
  bool isDir(uint32_t i) const { return flags_[i] & kDir; }
  std::string_view dir(uint32_t i) const { return folderDir(dirId(i)); }
  std::string_view ext(uint32_t i) const;
  int64_t size(uint32_t i) const;
  int64_t modTime(uint32_t i) const;
  FileEntry entry(uint32_t i) const;

  size_t folderCount() const { return folders_.size(); }
  std::string_view folderDir(uint32_t d) const {
    return {folderText_.data() + folders_[d].off, folders_[d].dirLen};
  }

  /// Sizes the tables for a stored list of `fileBytes` bytes, so loading does not regrow them.
  void reserveForFile(size_t fileBytes);
  /// Sizes the tables for `scale` times the entries of `sample`.
  void reserveScaled(const EntryTable& sample, double scale);
  /// Room for `entries` more entries whose names take `nameBytes`.
  void reserveFor(size_t entries, size_t nameBytes);
  /// Appends every entry of `part` in order, as if each had been add()ed here (folders and
  /// extensions keep their first-seen numbering). False when the result would not fit the
  /// table's limits; the table is then left unfit for use.
  bool append(const EntryTable& part) { return append(part, 0, uint32_t(part.size())); }
  /// The same for the part's entries [from, to).
  bool append(const EntryTable& part, uint32_t from, uint32_t to);
  /// Drops build-only maps, and spare capacity beyond an eighth, once the table is complete.
  void shrink();
  size_t memoryBytes() const;

 private:
  static constexpr uint8_t kDir = 1, kOwnName = 2, kDetached = 4, kBigSize = 8, kBigTime = 16;
  // kExtOwn: the extension is the lower-cased name's from its last '.'.
  static constexpr uint8_t kExtNone = 0, kExtOwn = 32, kExtOther = 64, kExtMask = 96;
  static constexpr uint32_t kNoPrefix = 0xFFFFFFFFu;
  static constexpr uint32_t kSpan = 16;     // entries per offset in lowerBase_
  static constexpr uint8_t kLongName = 255;  // lowerLen_: the length is in longLens_
  // One entry's fields while it is copied from table to table.
  struct Rec {
    uint32_t dirId, size, modTime;
    uint8_t flags;
  };
  struct DirRun {
    uint32_t first;  // the first entry of the run
    uint32_t dirId;
  };
  struct Folder {
    uint32_t off;        // Dir text in folderText_
    uint32_t prefixOff;  // path prefix (folder and separator) in folderText_, or kNoPrefix
    uint32_t dirLen, prefixLen;
  };
  template <class T>
  struct Side {
    uint32_t id;
    T value;
  };
  template <class T>
  static const T& sideOf(const std::vector<Side<T>>& v, uint32_t id) {
    auto it = std::lower_bound(v.begin(), v.end(), id,
                               [](const Side<T>& s, uint32_t x) { return s.id < x; });
    return it->value;
  }
  std::string_view prefix(uint32_t d) const {
    const Folder& f = folders_[d];
    return {folderText_.data() + f.prefixOff, f.prefixLen};
  }
  size_t lowerLen(uint32_t i) const {
    return lowerLen_[i] != kLongName ? lowerLen_[i] : sideOf(longLens_, i);
  }
  uint32_t internExt(std::string_view ext);
  void setPrefix(uint32_t d, std::string_view pre);
  void reserveEntries(size_t n);
  // Appends the fields of the next entry, whose lower-cased name was just appended to lower_.
  void push(const Rec& r, size_t lowerOff, size_t len);

  PodBuffer<char> lower_;  // lower-cased names, in entry order
  PodBuffer<char> text_;   // names that differ from their lower-cased form, and detached paths
  PodBuffer<uint32_t> lowerBase_;  // offset in lower_ of entry k * kSpan's name
  PodBuffer<uint8_t> lowerLen_, flags_;
  PodBuffer<uint32_t> sizes_, times_;  // or the side tables when kBig*
  std::vector<DirRun> dirRuns_;
  std::vector<Side<uint32_t>> longLens_;
  std::vector<Side<std::pair<uint32_t, uint32_t>>> ownNames_;  // kOwnName: offset, length in text_
  std::string folderText_;
  std::vector<Folder> folders_;
  std::vector<Side<int64_t>> bigSizes_, bigTimes_;
  std::vector<Side<std::pair<uint32_t, uint32_t>>> paths_;  // detached: offset, length in text_
  std::vector<Side<uint32_t>> otherExts_;  // kExtOther: index into exts_
  std::vector<std::string> exts_, extsLower_;
  std::unordered_map<std::string, uint32_t> dirIds_, extIds_;
  uint32_t lastDirId_ = kNone;
  std::string scratch_;  // a name being lower-cased
};

}  // namespace tulvo::fileindex_detail
