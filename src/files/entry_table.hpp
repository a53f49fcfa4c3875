#pragma once
// The file index's entry table (internal to src/files): every entry's texts in one arena, folders
// and extensions interned, and the set of paths a walk has already taken.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "files/file_entry.hpp"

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

}  // namespace tulvo::fileindex_detail
