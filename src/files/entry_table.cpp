#include "files/entry_table.hpp"

#include <algorithm>

#include "core/textcase.hpp"

namespace tulvo::fileindex_detail {

namespace {
constexpr size_t kMaxLen = 0xFFFF;
constexpr size_t kMaxArena = 0xFFFFFFF0u;
constexpr uint32_t kBig32 = 0xFFFFFFFFu;

bool isSep(char c) { return c == '/' || c == '\\'; }
}  // namespace

uint32_t EntryTable::internDir(std::string_view dir) {
  if (lastDirId_ != kNone && folderDir(lastDirId_) == dir) return lastDirId_;
  if (folderText_.size() + dir.size() > kMaxArena) return kNone;  // add() then refuses the entry
  auto [it, inserted] = dirIds_.try_emplace(std::string(dir), uint32_t(folders_.size()));
  if (inserted) {
    folders_.push_back({uint32_t(folderText_.size()), kNoPrefix, uint32_t(dir.size()), 0});
    folderText_.append(dir);
  }
  lastDirId_ = it->second;
  return it->second;
}

void EntryTable::setPrefix(uint32_t d, std::string_view pre) {
  Folder& f = folders_[d];
  std::string_view dir = folderDir(d);
  if (folderText_.size() + pre.size() > kMaxArena) return;
  if (pre.size() == dir.size() + 1 && pre.compare(0, dir.size(), dir) == 0 &&
      f.off + dir.size() == folderText_.size()) {
    folderText_ += pre.back();  // the common case: Dir + separator, right after the Dir text
    f.prefixOff = f.off;
  } else if (pre == dir) {
    f.prefixOff = f.off;
  } else {
    f.prefixOff = uint32_t(folderText_.size());
    folderText_.append(pre);
  }
  f.prefixLen = uint32_t(pre.size());
}

uint32_t EntryTable::internExt(std::string_view ext) {
  if (exts_.empty()) {
    exts_.emplace_back();
    extsLower_.emplace_back();
    extIds_.emplace("", 0);
  }
  auto [it, inserted] = extIds_.try_emplace(std::string(ext), uint32_t(exts_.size()));
  if (inserted) {
    exts_.emplace_back(ext);
    extsLower_.push_back(lowerEachReplacingInvalid(ext));
  }
  return it->second;
}

uint32_t EntryTable::add(std::string_view name, std::string_view path, uint32_t dirId,
                         std::string_view ext, int64_t size, int64_t modTime, bool isDir) {
  if (path.size() > kMaxLen || name.size() > kMaxLen || flags_.size() >= kNone - 1 ||
      dirId >= folders_.size())
    return kNone;
  if (text_.size() + path.size() + name.size() > kMaxArena ||
      lower_.size() + name.size() * 3 > kMaxArena)
    return kNone;
  const uint32_t id = uint32_t(flags_.size());
  size_t lowerOff = lower_.size();
  scratch_.clear();
  appendLowerEachReplacingInvalid(scratch_, name);
  if (scratch_.size() > kMaxLen) return kNone;
  appendText(lower_, scratch_);
  std::string_view lname(lower_.data() + lowerOff, scratch_.size());

  Rec r{};
  r.dirId = dirId;
  r.flags = isDir ? kDir : 0;
  if (lname != name) {
    r.flags |= kOwnName;
    ownNames_.push_back({id, {uint32_t(text_.size()), uint32_t(name.size())}});
  }
  // The path: the folder's prefix + the name when it has that shape (the folder takes the first
  // prefix it sees), else kept whole.
  bool attached = false;
  if (path.size() > name.size() &&
      path.compare(path.size() - name.size(), name.size(), name) == 0) {
    std::string_view pre = path.substr(0, path.size() - name.size());
    Folder& f = folders_[dirId];
    if (f.prefixOff == kNoPrefix && isSep(pre.back())) setPrefix(dirId, pre);
    attached = f.prefixOff != kNoPrefix && prefix(dirId) == pre;
  }
  if (!attached) {
    r.flags |= kDetached;
    paths_.push_back({id,
                      {uint32_t(text_.size() + ((r.flags & kOwnName) ? name.size() : 0)),
                       uint32_t(path.size())}});
  }
  // The name's own extension (from its last '.') is found again in the name; any other goes to
  // the side table.
  std::string_view own =
      ext.size() <= lname.size() ? lname.substr(lname.size() - ext.size()) : std::string_view();
  if (ext.empty()) {
    r.flags |= kExtNone;
  } else if (own == ext && own.front() == '.' && own.find('.', 1) == std::string_view::npos) {
    r.flags |= kExtOwn;
  } else {
    r.flags |= kExtOther;
    otherExts_.push_back({id, internExt(ext)});
  }
  if (size >= 0 && size < int64_t(kBig32)) {
    r.size = uint32_t(size);
  } else {
    r.flags |= kBigSize;
    bigSizes_.push_back({id, size});
  }
  if (modTime >= 0 && modTime < int64_t(kBig32)) {
    r.modTime = uint32_t(modTime);
  } else {
    r.flags |= kBigTime;
    bigTimes_.push_back({id, modTime});
  }
  if (r.flags & kOwnName) appendText(text_, name);
  if (!attached) appendText(text_, path);
  push(r, lowerOff, lname.size());
  return id;
}

void EntryTable::push(const Rec& r, size_t lowerOff, size_t len) {
  const uint32_t id = uint32_t(size());
  if (id % kSpan == 0) lowerBase_.pushBack(uint32_t(lowerOff));
  if (len < kLongName) {
    lowerLen_.pushBack(uint8_t(len));
  } else {
    lowerLen_.pushBack(kLongName);
    longLens_.push_back({id, uint32_t(len)});
  }
  flags_.pushBack(r.flags);
  sizes_.pushBack(r.size);
  times_.pushBack(r.modTime);
  if (dirRuns_.empty() || dirRuns_.back().dirId != r.dirId) dirRuns_.push_back({id, r.dirId});
}

std::string_view EntryTable::name(uint32_t i) const {
  if (!(flags_[i] & kOwnName)) return lowerName(i);
  auto [off, len] = sideOf(ownNames_, i);
  return {text_.data() + off, len};
}

uint32_t EntryTable::dirId(uint32_t i) const {
  auto it = std::upper_bound(dirRuns_.begin(), dirRuns_.end(), i,
                             [](uint32_t x, const DirRun& r) { return x < r.first; });
  return std::prev(it)->dirId;
}

std::string EntryTable::path(uint32_t i) const {
  std::string out;
  appendPath(i, out);
  return out;
}

void EntryTable::appendPath(uint32_t i, std::string& out) const {
  if (flags_[i] & kDetached) {
    auto [off, len] = sideOf(paths_, i);
    out.append(text_.data() + off, len);
    return;
  }
  out += prefix(dirId(i));
  out += name(i);
}

bool EntryTable::pathEquals(uint32_t i, std::string_view p) const {
  if (flags_[i] & kDetached) {
    auto [off, len] = sideOf(paths_, i);
    return p == std::string_view(text_.data() + off, len);
  }
  std::string_view pre = prefix(dirId(i)), n = name(i);
  return p.size() == pre.size() + n.size() && p.compare(0, pre.size(), pre) == 0 &&
         p.compare(pre.size(), n.size(), n) == 0;
}

std::string_view EntryTable::pathFolder(uint32_t i) const {
  if (flags_[i] & kDetached) {
    auto [off, len] = sideOf(paths_, i);
    return {text_.data() + off, len};
  }
  std::string_view pre = prefix(dirId(i));
  return pre.substr(0, pre.size() - 1);
}

std::string_view EntryTable::lowerExt(uint32_t i) const {
  switch (flags_[i] & kExtMask) {
    case kExtOwn: {
      std::string_view l = lowerName(i);
      return l.substr(l.rfind('.'));
    }
    case kExtOther: return extsLower_[sideOf(otherExts_, i)];
    default: return {};
  }
}

std::string_view EntryTable::ext(uint32_t i) const {
  if ((flags_[i] & kExtMask) == kExtOther) return exts_[sideOf(otherExts_, i)];
  return lowerExt(i);
}

int64_t EntryTable::size(uint32_t i) const {
  return (flags_[i] & kBigSize) ? sideOf(bigSizes_, i) : int64_t(sizes_[i]);
}

int64_t EntryTable::modTime(uint32_t i) const {
  return (flags_[i] & kBigTime) ? sideOf(bigTimes_, i) : int64_t(times_[i]);
}

uint32_t EntryTable::entryAtLowerOffset(size_t off, uint32_t from) const {
  // Offsets ascend with entry numbers: the last entry starting at or before `off`, found by its
  // span, then within it; never below from - 1.
  const uint32_t n = uint32_t(size());
  if (n == 0 || from >= n) return n - 1;
  auto first = lowerBase_.begin() + from / kSpan;
  auto it = std::upper_bound(first, lowerBase_.end(), off,
                             [](size_t o, uint32_t base) { return o < base; });
  if (it == first) return from - 1;
  uint32_t i = uint32_t(it - lowerBase_.begin() - 1) * kSpan;
  size_t at = lowerBase_[i / kSpan];
  uint32_t end = std::min(n, i + kSpan);
  while (i + 1 < end && at + lowerLen(i) <= off) at += lowerLen(i++);
  return i >= from ? i : from - 1;
}

FileEntry EntryTable::entry(uint32_t i) const {
  FileEntry e;
  e.Name = std::string(name(i));
  e.Path = path(i);
  e.Dir = std::string(dir(i));
  e.Ext = std::string(ext(i));
  e.Size = size(i);
  e.ModTime = modTime(i);
  e.IsDir = isDir(i);
  return e;
}

void EntryTable::reserveForFile(size_t fileBytes) {
  // A stored entry takes about 230 bytes, a tenth of them its name.
  lower_.reserve(fileBytes / 9);
  reserveEntries(fileBytes / 160);
}

void EntryTable::reserveEntries(size_t n) {
  lowerBase_.reserve(n / kSpan + 1);
  lowerLen_.reserve(n);
  flags_.reserve(n);
  sizes_.reserve(n);
  times_.reserve(n);
}

void EntryTable::reserveScaled(const EntryTable& sample, double scale) {
  lower_.reserve(size_t(double(sample.lower_.size()) * scale));
  text_.reserve(size_t(double(sample.text_.size()) * scale));
  reserveEntries(size_t(double(sample.size()) * scale));
}

void EntryTable::reserveFor(size_t entries, size_t nameBytes) {
  reserveEntries(size() + entries);
  lower_.reserve(lower_.size() + nameBytes);
}

bool EntryTable::append(const EntryTable& part, uint32_t from, uint32_t to) {
  if (from >= to) return true;
  if (size() + (to - from) >= kNone - 1 || text_.size() + part.text_.size() > kMaxArena ||
      lower_.size() + part.lower_.size() > kMaxArena ||
      folderText_.size() + part.folderText_.size() * 2 > kMaxArena)
    return false;
  // Folders map by their Dir text. A folder without a path prefix here takes the part's; one
  // whose prefix differs takes the part's entries one by one, which re-derives their shape.
  std::vector<uint32_t> dirMap(part.folders_.size());
  std::vector<bool> sameShape(part.folders_.size());
  for (size_t d = 0; d < part.folders_.size(); ++d) {
    uint32_t ours = internDir(part.folderDir(uint32_t(d)));
    dirMap[d] = ours;
    if (part.folders_[d].prefixOff == kNoPrefix) {
      sameShape[d] = true;
      continue;
    }
    std::string_view pre = part.prefix(uint32_t(d));
    if (folders_[ours].prefixOff == kNoPrefix) setPrefix(ours, pre);
    sameShape[d] = folders_[ours].prefixOff != kNoPrefix && prefix(ours) == pre;
  }
  std::string path;
  for (uint32_t i = from; i < to; ++i) {
    const uint32_t partDir = part.dirId(i);
    if (!sameShape[partDir]) {
      path.clear();
      part.appendPath(i, path);
      if (add(part.name(i), path, dirMap[partDir], part.ext(i), part.size(i), part.modTime(i),
              part.isDir(i)) == kNone)
        return false;  // not within the limits checked above
      continue;
    }
    Rec r{dirMap[partDir], part.sizes_[i], part.times_[i], part.flags_[i]};
    const uint32_t id = uint32_t(size());
    std::string_view lname = part.lowerName(i);
    size_t lowerOff = lower_.size();
    appendText(lower_, lname);
    if (r.flags & kOwnName) {
      std::string_view own = part.name(i);
      ownNames_.push_back({id, {uint32_t(text_.size()), uint32_t(own.size())}});
      appendText(text_, own);
    }
    if (r.flags & kDetached) {
      auto [off, len] = sideOf(part.paths_, i);
      paths_.push_back({id, {uint32_t(text_.size()), len}});
      text_.append(part.text_.data() + off, len);
    }
    if ((r.flags & kExtMask) == kExtOther) otherExts_.push_back({id, internExt(part.ext(i))});
    if (r.flags & kBigSize) bigSizes_.push_back({id, sideOf(part.bigSizes_, i)});
    if (r.flags & kBigTime) bigTimes_.push_back({id, sideOf(part.bigTimes_, i)});
    push(r, lowerOff, lname.size());
  }
  return true;
}

void EntryTable::shrink() {
  dirIds_ = {};
  lastDirId_ = kNone;
  // Releasing capacity copies the whole container; a little spare room is cheaper to keep.
  auto trim = [](auto& c) {
    if (c.capacity() - c.size() > c.size() / 8) c.shrink_to_fit();
  };
  // The columns give back their spare room in place.
  text_.shrinkToFit();
  lower_.shrinkToFit();
  lowerBase_.shrinkToFit();
  lowerLen_.shrinkToFit();
  flags_.shrinkToFit();
  sizes_.shrinkToFit();
  times_.shrinkToFit();
  trim(folderText_);
  trim(folders_);
  dirRuns_.shrink_to_fit();
  longLens_.shrink_to_fit();
  ownNames_.shrink_to_fit();
  bigSizes_.shrink_to_fit();
  bigTimes_.shrink_to_fit();
  paths_.shrink_to_fit();
  otherExts_.shrink_to_fit();
}

size_t EntryTable::memoryBytes() const {
  size_t n = text_.capacity() + lower_.capacity() + lowerBase_.capacity() * 4 +
             lowerLen_.capacity() + flags_.capacity() +
             (sizes_.capacity() + times_.capacity()) * 4 + dirRuns_.capacity() * sizeof(DirRun) +
             longLens_.capacity() * 8 + ownNames_.capacity() * 12 + folderText_.capacity() +
             folders_.capacity() * sizeof(Folder) +
             (bigSizes_.capacity() + bigTimes_.capacity()) * 16 + paths_.capacity() * 12 +
             otherExts_.capacity() * 8;
  for (const auto& e : exts_)
    n += sizeof(std::string) * 2 + (e.capacity() > 15 ? e.capacity() * 2 : 0);
  return n;
}

}  // namespace tulvo::fileindex_detail
