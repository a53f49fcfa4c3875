#include "files/entry_table.hpp"

#include <algorithm>

#include "core/textcase.hpp"

namespace tulvo::fileindex_detail {

uint32_t EntryTable::internDir(std::string_view dir) {
  if (lastDirId_ != kNone && lastDir_ == dir) return lastDirId_;
  auto [it, inserted] = dirIds_.try_emplace(std::string(dir), uint32_t(dirs_.size()));
  if (inserted) dirs_.emplace_back(dir);
  lastDir_ = dir;
  lastDirId_ = it->second;
  return it->second;
}

uint32_t EntryTable::add(std::string_view name, std::string_view path, uint32_t dirId,
                         std::string_view ext, int64_t size, int64_t modTime, bool isDir) {
  constexpr size_t kMaxLen = 0xFFFF;
  if (path.size() > kMaxLen || name.size() > kMaxLen || recs_.size() >= kNone - 1) return kNone;
  bool attached = path.size() >= name.size() &&
                  path.compare(path.size() - name.size(), name.size(), name) == 0;
  size_t need = text_.size() + path.size() + (attached ? 0 : name.size());
  if (need > 0xFFFFFFF0u || lower_.size() + name.size() * 3 > 0xFFFFFFF0u) return kNone;
  size_t lowerOff = lower_.size();
  appendLowerEachReplacingInvalid(lower_, name);
  size_t lowerLen = lower_.size() - lowerOff;
  if (lowerLen > kMaxLen) {
    lower_.resize(lowerOff);
    return kNone;
  }

  uint32_t extId = 0;
  if (exts_.empty()) {
    exts_.emplace_back();
    extsLower_.emplace_back();
    extIds_.emplace("", 0);
  }
  if (!ext.empty()) {
    auto [it, inserted] = extIds_.try_emplace(std::string(ext), uint32_t(exts_.size()));
    if (inserted) {
      exts_.emplace_back(ext);
      extsLower_.push_back(lowerEachReplacingInvalid(ext));
    }
    extId = it->second;
  }
  Rec r{};
  r.pathOff = uint32_t(text_.size());
  r.pathLen = uint16_t(path.size());
  r.nameLen = uint16_t(name.size());
  r.lowerOff = uint32_t(lowerOff);
  r.lowerLen = uint16_t(lowerLen);
  r.dirId = dirId;
  r.extId = extId;
  r.flags = uint8_t((isDir ? kDir : 0) | (attached ? 0 : kDetachedName));
  r.size = size;
  r.modTime = modTime;
  text_.append(path);
  if (!attached) text_.append(name);
  recs_.push_back(r);
  return uint32_t(recs_.size() - 1);
}

std::string_view EntryTable::name(uint32_t i) const {
  const Rec& r = recs_[i];
  size_t off = (r.flags & kDetachedName) ? r.pathOff + r.pathLen : r.pathOff + r.pathLen - r.nameLen;
  return {text_.data() + off, r.nameLen};
}

uint32_t EntryTable::entryAtLowerOffset(size_t off, uint32_t from) const {
  // Offsets ascend with entry numbers: the last entry starting at or before `off`.
  auto it = std::upper_bound(recs_.begin() + from, recs_.end(), off,
                             [](size_t o, const Rec& r) { return o < r.lowerOff; });
  return uint32_t(it - recs_.begin()) - 1;
}

std::vector<uint32_t> EntryTable::extIdsFor(std::string_view lowerExt) const {
  std::vector<uint32_t> out;
  for (uint32_t k = 0; k < extsLower_.size(); ++k)
    if (extsLower_[k] == lowerExt) out.push_back(k);
  return out;
}

FileEntry EntryTable::entry(uint32_t i) const {
  const Rec& r = recs_[i];
  FileEntry e;
  e.Name = std::string(name(i));
  e.Path = std::string(path(i));
  e.Dir = dirs_[r.dirId];
  e.Ext = exts_.empty() ? std::string() : exts_[r.extId];
  e.Size = r.size;
  e.ModTime = r.modTime;
  e.IsDir = r.flags & kDir;
  return e;
}

void EntryTable::reserveForFile(size_t fileBytes) {
  // A stored entry takes about 230 bytes, a quarter of them its path and a tenth its name.
  text_.reserve(fileBytes / 3);
  lower_.reserve(fileBytes / 8);
  recs_.reserve(fileBytes / 160);
}

void EntryTable::reserveScaled(const EntryTable& sample, double scale) {
  text_.reserve(size_t(double(sample.text_.size()) * scale));
  lower_.reserve(size_t(double(sample.lower_.size()) * scale));
  recs_.reserve(size_t(double(sample.recs_.size()) * scale));
}

bool EntryTable::append(const EntryTable& part) {
  if (part.recs_.empty()) return true;
  if (recs_.size() + part.recs_.size() >= kNone - 1 || text_.size() + part.text_.size() > 0xFFFFFFF0u ||
      lower_.size() + part.lower_.size() > 0xFFFFFFF0u)
    return false;
  std::vector<uint32_t> dirMap(part.dirs_.size()), extMap(part.exts_.size());
  for (size_t d = 0; d < part.dirs_.size(); ++d) dirMap[d] = internDir(part.dirs_[d]);
  if (exts_.empty()) {
    exts_.emplace_back();
    extsLower_.emplace_back();
    extIds_.emplace("", 0);
  }
  for (size_t k = 0; k < part.exts_.size(); ++k) {
    auto [it, inserted] = extIds_.try_emplace(part.exts_[k], uint32_t(exts_.size()));
    if (inserted) {
      exts_.push_back(part.exts_[k]);
      extsLower_.push_back(part.extsLower_[k]);
    }
    extMap[k] = it->second;
  }
  uint32_t textBase = uint32_t(text_.size()), lowerBase = uint32_t(lower_.size());
  text_.append(part.text_);
  lower_.append(part.lower_);
  size_t first = recs_.size();
  recs_.insert(recs_.end(), part.recs_.begin(), part.recs_.end());
  for (size_t i = first; i < recs_.size(); ++i) {
    Rec& r = recs_[i];
    r.pathOff += textBase;
    r.lowerOff += lowerBase;
    r.dirId = dirMap[r.dirId];
    r.extId = extMap[r.extId];
  }
  return true;
}

void EntryTable::shrink() {
  dirIds_ = {};
  lastDirId_ = kNone;
  lastDir_.clear();
  lastDir_.shrink_to_fit();
  // Releasing capacity copies the whole container; a little spare room is cheaper to keep.
  auto trim = [](auto& c) {
    if (c.capacity() - c.size() > c.size() / 8) c.shrink_to_fit();
  };
  trim(text_);
  trim(lower_);
  trim(recs_);
  dirs_.shrink_to_fit();
}

size_t EntryTable::memoryBytes() const {
  size_t n = text_.capacity() + lower_.capacity() + recs_.capacity() * sizeof(Rec) +
             dirs_.capacity() * sizeof(std::string);
  for (const auto& d : dirs_) n += d.capacity() > 15 ? d.capacity() + 1 : 0;
  for (const auto& e : exts_) n += sizeof(std::string) * 2 + (e.capacity() > 15 ? e.capacity() * 2 : 0);
  return n;
}

// ---------------------------------------------------------------- VisitedSet

namespace {
size_t hashText(std::string_view s) { return std::hash<std::string_view>{}(s); }
}  // namespace

void VisitedSet::grow(const EntryTable& t) {
  std::vector<uint32_t> old = std::move(slots_);
  slots_.assign(old.empty() ? 1024 : old.size() * 2, EntryTable::kNone);
  size_t mask = slots_.size() - 1;
  for (uint32_t id : old) {
    if (id == EntryTable::kNone) continue;
    size_t h = hashText(t.path(id)) & mask;
    while (slots_[h] != EntryTable::kNone) h = (h + 1) & mask;
    slots_[h] = id;
  }
}

bool VisitedSet::insertIfAbsent(const EntryTable& t, std::string_view path,
                                const std::function<uint32_t()>& add) {
  if ((count_ + 1) * 2 > slots_.size()) grow(t);
  size_t mask = slots_.size() - 1;
  size_t h = hashText(path) & mask;
  while (slots_[h] != EntryTable::kNone) {
    if (t.path(slots_[h]) == path) return false;
    h = (h + 1) & mask;
  }
  uint32_t id = add();
  if (id == EntryTable::kNone) return false;
  slots_[h] = id;
  ++count_;
  return true;
}

}  // namespace tulvo::fileindex_detail
