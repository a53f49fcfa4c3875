/*
 * Keeps the file list as fixed-size records over shared text arenas, answers name searches from
 * it, and writes it to and reads it from fileindex.json. A parser interns an entry's folder and
 * adds the entry to a table; a trigram index is then built over the lower-cased names, and a
 * search takes candidate entry numbers from it, scores them and copies out the best. An entry
 * number is a position in the record array and also what the postings hold, so the index fits the
 * table only as it stood when built. With simdjson, a multi-threaded block reader tries the layout
 * written here, then one parse of the whole text decides; without it a SAX reader fills the table.
 */
#include "files/fileindex_store.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/fileutil.hpp"
#include "core/utf8.hpp"

#include <nlohmann/json.hpp>
#ifdef TULVO_HAVE_SIMDJSON
#include <simdjson.h>
#endif

namespace tulvo::fileindex_detail {

// ---------------------------------------------------------------- EntryTable

uint32_t EntryTable::internDir(std::string_view dir) {
  // Entries of one folder tend to arrive in a row, so a repeated folder costs one string compare
  // instead of a hash and a temporary string. kNone marks the cache as unset; without that test an
  // empty `dir` on the first call would match the empty lastDir_.
  if (lastDirId_ != kNone && lastDir_ == dir) return lastDirId_;
  // The new id is the current length of dirs_, so ids are dense positions in that vector.
  // try_emplace keeps the old id when the folder is already known.
  auto [it, inserted] = dirIds_.try_emplace(std::string(dir), uint32_t(dirs_.size()));
  if (inserted) dirs_.emplace_back(dir);
  lastDir_ = dir;
  lastDirId_ = it->second;
  return it->second;
}

// Returns the new entry's number, or kNone when the entry cannot be stored. The checks that can
// refuse come before text_, the extension tables and recs_ are touched, so a refused entry leaves
// no trace in them.
uint32_t EntryTable::add(std::string_view name, std::string_view path, uint32_t dirId,
                         std::string_view ext, int64_t size, int64_t modTime, bool isDir) {
  constexpr size_t kMaxLen = 0xFFFF;
  // Rec holds both lengths in 16 bits, and kNone must stay free to mean "no entry".
  if (path.size() > kMaxLen || name.size() > kMaxLen || recs_.size() >= kNone - 1) return kNone;
  // Normally the name is the tail of the path and takes no text of its own: for "/a/b.txt" and
  // "b.txt" it is the last 5 bytes. Otherwise the name is stored right behind the path and the
  // record is flagged kDetachedName.
  bool attached = path.size() >= name.size() &&
                  path.compare(path.size() - name.size(), name.size(), name) == 0;
  size_t need = text_.size() + path.size() + (attached ? 0 : name.size());
  // Offsets are 32-bit. The length of the lowered name is not known yet, so three times its bytes
  // are demanded up front.
  if (need > 0xFFFFFFF0u || lower_.size() + name.size() * 3 > 0xFFFFFFF0u) return kNone;
  size_t lowerOff = lower_.size();
  appendLowerFileText(lower_, name);
  size_t lowerLen = lower_.size() - lowerOff;
  // Lowering can lengthen a name beyond 16 bits even though the original fitted; the arena is cut
  // back so that the next entry's lowered name starts where this one would have.
  if (lowerLen > kMaxLen) {
    lower_.resize(lowerOff);
    return kNone;
  }

  uint32_t extId = 0;
  // Id 0 is set aside for the empty extension before the first record is made, which lets an entry
  // without one skip the lookup.
  if (exts_.empty()) {
    exts_.emplace_back();
    extsLower_.emplace_back();
    extIds_.emplace("", 0);
  }
  if (!ext.empty()) {
    // Ids follow the exact spelling, so ".TXT" and ".txt" get two ids whose lowered texts are
    // equal; extIdsFor() brings them together again.
    auto [it, inserted] = extIds_.try_emplace(std::string(ext), uint32_t(exts_.size()));
    if (inserted) {
      exts_.emplace_back(ext);
      extsLower_.push_back(lowerFileText(ext));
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
  // With a path of 20 bytes at offset 100, an attached name of 5 bytes starts at 115 and a
  // detached one at 120.
  size_t off = (r.flags & kDetachedName) ? r.pathOff + r.pathLen : r.pathOff + r.pathLen - r.nameLen;
  return {text_.data() + off, r.nameLen};
}

// The record `from` must itself start at or before `off`, since the answer is the one before the
// first record that starts later. With names at offsets 0, 5 and 9, offset 7 finds the record at 9
// and answers entry 1.
uint32_t EntryTable::entryAtLowerOffset(size_t off, uint32_t from) const {
  // Offsets ascend with entry numbers: the last entry starting at or before `off`.
  auto it = std::upper_bound(recs_.begin() + from, recs_.end(), off,
                             [](size_t o, const Rec& r) { return o < r.lowerOff; });
  return uint32_t(it - recs_.begin()) - 1;
}

// Several ids can come back for one lowered extension, because differently cased spellings are
// interned apart. An empty result means that no stored extension matches.
std::vector<uint32_t> EntryTable::extIdsFor(std::string_view lowerExt) const {
  std::vector<uint32_t> out;
  for (uint32_t k = 0; k < extsLower_.size(); ++k)
    if (extsLower_[k] == lowerExt) out.push_back(k);
  return out;
}

// The strings are copied out of the arenas, so the result does not depend on the table staying
// alive.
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
  // The divisors leave headroom over those shares: 23000 bytes are about 100 entries, and room for
  // 143 records is reserved.
  lower_.reserve(fileBytes / 8);
  recs_.reserve(fileBytes / 160);
}

// `scale` is the expected size of this table relative to `sample`. These are reservations, so a
// wrong estimate costs memory or a regrowth but not correctness.
void EntryTable::reserveScaled(const EntryTable& sample, double scale) {
  text_.reserve(size_t(double(sample.text_.size()) * scale));
  lower_.reserve(size_t(double(sample.lower_.size()) * scale));
  recs_.reserve(size_t(double(sample.recs_.size()) * scale));
}

// Adds the entries of `part` behind the present ones in the same order, which keeps lower-case
// offsets ascending as entryAtLowerOffset() requires. The limits are tested before anything
// changes, so on false this table is as it was.
bool EntryTable::append(const EntryTable& part) {
  if (part.recs_.empty()) return true;
  if (recs_.size() + part.recs_.size() >= kNone - 1 || text_.size() + part.text_.size() > 0xFFFFFFF0u ||
      lower_.size() + part.lower_.size() > 0xFFFFFFF0u)
    return false;
  // Folder and extension ids of `part` mean nothing here, so each is translated through a map: if
  // its folder 0 is "/b" and "/b" has id 7 in this table, dirMap[0] is 7.
  std::vector<uint32_t> dirMap(part.dirs_.size()), extMap(part.exts_.size());
  for (size_t d = 0; d < part.dirs_.size(); ++d) dirMap[d] = internDir(part.dirs_[d]);
  // The empty extension has to own id 0 here before the extensions of `part` are interned, or
  // another one could take that place.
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
  // The bases must be read before the arenas grow. With 1000 bytes of text already here, a path at
  // offset 40 in `part` ends up at 1040.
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

// Meant for a finished table: the folder lookup is dropped, so a later internDir() would give a
// folder already listed a second id. The one-entry cache goes with it.
void EntryTable::shrink() {
  dirIds_ = {};
  lastDirId_ = kNone;
  lastDir_.clear();
  lastDir_.shrink_to_fit();
  // Releasing capacity copies the whole container; a little spare room is cheaper to keep.
  auto trim = [](auto& c) {
    // Spare room up to an eighth of the content stays. With 800 bytes used, a capacity of 850 is
    // kept and one of 1000 is released.
    if (c.capacity() - c.size() > c.size() / 8) c.shrink_to_fit();
  };
  trim(text_);
  trim(lower_);
  trim(recs_);
  dirs_.shrink_to_fit();
}

// An estimate: strings with a capacity over 15 are counted as having a heap block, shorter ones as
// living inside the string object. Extensions count twice, for the original and the lowered
// spelling; the lookup maps are left out.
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

// The size starts at 1024 and doubles, so it stays a power of two and `mask` can replace a modulo.
// Slots hold entry numbers without their hashes, so every path is read from the table and hashed
// again; `t` must be the table the numbers came from.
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

// Calls `add` once the path is known to be new, and stores the number it returns; that entry must
// have exactly this path, because later lookups compare against t.path(). False means either a
// known path or an entry that `add` refused, and in both cases the set gains nothing.
bool VisitedSet::insertIfAbsent(const EntryTable& t, std::string_view path,
                                const std::function<uint32_t()>& add) {
  // At most half of the slots are ever taken, so the probing below is sure to reach a free one.
  // The first insertion finds no slots at all and grows to 1024. Growth must come before `h` is
  // computed, as it moves entries.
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

// ---------------------------------------------------------------- NameIndex

namespace {

// Trigrams are made of code points, not bytes, so "é" counts as one character. The query has to be
// split exactly as trigramsOf() splits the names, or their keys would not meet.
std::vector<char32_t> codePoints(std::string_view s) {
  std::vector<char32_t> cps;
  cps.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      cps.push_back(c);
      ++i;
    } else {
      cps.push_back(utf8::decode(s, i));
    }
  }
  return cps;
}

// Distinct trigram keys of a lower-cased name, in first-seen order.
void trigramsOf(std::string_view lname, std::vector<char32_t>& cps, std::vector<uint64_t>& out) {
  out.clear();
  cps.clear();
  size_t i = 0;
  while (i < lname.size()) {
    unsigned char c = static_cast<unsigned char>(lname[i]);
    if (c < 0x80) {
      cps.push_back(c);
      ++i;
    } else {
      cps.push_back(utf8::decode(lname, i));
    }
  }
  // "banana" gives ban, ana and nan; the second ana is dropped. That puts an entry at most once in
  // a posting list and keeps the counts of both build passes equal. Names shorter than three code
  // points give no key and are absent from the index.
  for (size_t k = 0; k + 2 < cps.size(); ++k) {
    uint64_t key = trigramKey(cps[k], cps[k + 1], cps[k + 2]);
    if (std::find(out.begin(), out.end(), key) == out.end()) out.push_back(key);
  }
}

// Open-addressing map trigram key -> slot, for the build only.
class KeyMap {
 public:
  // The size is a power of two, as the mask in slot() needs, and at least twice the expected
  // count: 65536 keys get 131072 slots.
  explicit KeyMap(size_t expect) {
    size_t n = 1024;
    while (n < expect * 2) n *= 2;
    keys_.assign(n, kEmpty);
    vals_.assign(n, 0);
  }
  // Adds a missing key with the value 0. Growth comes first because it relocates the slots, and
  // for the same reason the reference holds only until the next insertion.
  uint32_t& operator[](uint64_t key) {
    if ((count_ + 1) * 2 > keys_.size()) grow();
    size_t i = slot(key);
    if (keys_[i] == kEmpty) {
      keys_[i] = key;
      vals_[i] = 0;
      ++count_;
    }
    return vals_[i];
  }
  // Does not insert, so pointers it hands out stay good while keys are only looked up, as in the
  // second half of NameIndex::build().
  uint32_t* find(uint64_t key) {
    size_t i = slot(key);
    return keys_[i] == kEmpty ? nullptr : &vals_[i];
  }
  // Visits keys in slot order, which has nothing to do with key order; a caller that needs them
  // sorted must sort.
  template <class F>
  void each(F f) {
    for (size_t i = 0; i < keys_.size(); ++i)
      if (keys_[i] != kEmpty) f(keys_[i], vals_[i]);
  }
  size_t size() const { return count_; }

 private:
  // Marks a free slot, so it cannot be stored as a key.
  static constexpr uint64_t kEmpty = ~uint64_t(0);
  // Finds the key's slot, or the free one where it would go. Low bits of a product depend on just
  // the low bits of the key, hence the shift, which takes the position from higher, better mixed
  // bits. The probing ends because at least half of the slots are free.
  size_t slot(uint64_t key) const {
    size_t mask = keys_.size() - 1;
    size_t i = size_t((key * 0x9E3779B97F4A7C15ull) >> 20) & mask;
    while (keys_[i] != kEmpty && keys_[i] != key) i = (i + 1) & mask;
    return i;
  }
  void grow() {
    std::vector<uint64_t> ok = std::move(keys_);
    std::vector<uint32_t> ov = std::move(vals_);
    keys_.assign(ok.size() * 2, kEmpty);
    vals_.assign(ok.size() * 2, 0);
    for (size_t i = 0; i < ok.size(); ++i) {
      if (ok[i] == kEmpty) continue;
      size_t s = slot(ok[i]);
      keys_[s] = ok[i];
      vals_[s] = ov[i];
    }
  }
  std::vector<uint64_t> keys_;
  std::vector<uint32_t> vals_;
  size_t count_ = 0;
};

}  // namespace

// Works like a counting sort in two passes: the first counts how many names hold each trigram, the
// second writes entry numbers into ranges of exactly those lengths. The postings therefore sit in
// one array without a separate vector per trigram.
NameIndex NameIndex::build(const EntryTable& t) {
  NameIndex ix;
  KeyMap counts(1 << 16);
  std::vector<char32_t> cps;
  std::vector<uint64_t> keys;
  size_t total = 0;
  for (uint32_t i = 0; i < t.size(); ++i) {
    trigramsOf(t.lowerName(i), cps, keys);
    for (uint64_t k : keys) ++counts[k];
    total += keys.size();
  }
  ix.keys_.reserve(counts.size());
  counts.each([&](uint64_t k, uint32_t) { ix.keys_.push_back(k); });
  std::sort(ix.keys_.begin(), ix.keys_.end());
  // One offset more than there are keys, so the end of the last list is read like that of the
  // others.
  ix.offs_.resize(ix.keys_.size() + 1);
  uint32_t off = 0;
  // Turns counts into start offsets: sorted keys with counts 2, 3 and 1 start at 0, 2 and 5, and
  // the closing offset is 6. The count cells are reused as write cursors for the second pass.
  for (size_t k = 0; k < ix.keys_.size(); ++k) {
    uint32_t* c = counts.find(ix.keys_[k]);
    ix.offs_[k] = off;
    off += *c;
    *c = ix.offs_[k];  // from here on: the next free position of this key's list
  }
  ix.offs_.back() = off;
  ix.postings_.resize(total);
  // Entries are visited in ascending order, so each posting list comes out ascending, which
  // find()'s callers depend on to intersect lists. The table must be the same as in the first
  // pass, or the cursors would run past their ranges.
  for (uint32_t i = 0; i < t.size(); ++i) {
    trigramsOf(t.lowerName(i), cps, keys);
    for (uint64_t k : keys) ix.postings_[(*counts.find(k))++] = i;
  }
  return ix;
}

// The pointer leads into the index's own array and lives as long as that does. A null pointer
// means no name holds this trigram.
std::pair<const uint32_t*, size_t> NameIndex::find(uint64_t key) const {
  auto it = std::lower_bound(keys_.begin(), keys_.end(), key);
  if (it == keys_.end() || *it != key) return {nullptr, 0};
  size_t k = size_t(it - keys_.begin());
  return {postings_.data() + offs_[k], offs_[k + 1] - offs_[k]};
}

size_t NameIndex::memoryBytes() const {
  return keys_.capacity() * 8 + offs_.capacity() * 4 + postings_.capacity() * 4;
}

// ---------------------------------------------------------------- search

namespace {
// First position in [b, e) not below `id`, searching outward from b.
const uint32_t* gallop(const uint32_t* b, const uint32_t* e, uint32_t id) {
  // Doubling steps bracket the answer, then a binary search finishes. In 3, 8, 10, 15, 20, 30
  // looking for 20, the steps probe 8, 10 and 20, and the search covers positions 2 to 4. The cost
  // follows the distance moved, not the length of the list. `e` comes back when everything left is
  // below `id`.
  size_t n = size_t(e - b), step = 1, lo = 0;
  while (step < n && b[step] < id) {
    lo = step;
    step *= 2;
  }
  return std::lower_bound(b + lo, b + std::min(step + 1, n), id);
}

// Whether lower-cased `text` contains `word` (already lower-cased). ASCII text is folded into
// `scratch` without allocating once it has grown.
bool containsLowered(std::string_view text, const std::string& word, std::string& scratch) {
  scratch.resize(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // The first non-ASCII byte abandons the quick fold and lowers the whole text with the function
    // used for the query, so both sides are folded alike.
    if (c >= 0x80) {
      scratch = lowerFileText(text);
      break;
    }
    scratch[i] = (c >= 'A' && c <= 'Z') ? char(c + 32) : char(c);
  }
  return scratch.find(word) != std::string::npos;
}
}  // namespace

// Hands entry numbers to `fn` in ascending order until it answers false. They are candidates, not
// matches: the name "abcxbcd" holds both trigrams of "abcd" but not the word, so the caller has to
// check the name. Without a name index, every entry is a candidate.
void forEachCandidate(const Snapshot& s, const std::string& word,
                      const std::function<bool(uint32_t)>& fn) {
  const EntryTable& t = s.table;
  if (!s.names) {
    for (uint32_t i = 0; i < t.size(); ++i)
      if (!fn(i)) return;
    return;
  }
  std::vector<char32_t> cps = codePoints(word);
  if (cps.size() >= 3) {
    std::vector<std::pair<const uint32_t*, size_t>> lists;
    for (size_t k = 0; k + 2 < cps.size(); ++k) {
      auto l = s.names->find(trigramKey(cps[k], cps[k + 1], cps[k + 2]));
      // A trigram that no name holds rules out the whole word.
      if (!l.first) return;
      lists.push_back(l);
    }
    // Every list is ascending, so walking the shortest one and galloping through the others
    // yields the same ascending intersection as intersecting in word order, and lets the caller
    // stop after the matches it needs.
    std::sort(lists.begin(), lists.end(), [](auto& a, auto& b) { return a.second < b.second; });
    // One cursor per list. They only move forward, which works because the numbers taken from the
    // shortest list ascend; the first cursor stays put, since `it` walks that list.
    std::vector<const uint32_t*> cur(lists.size()), end(lists.size());
    for (size_t k = 0; k < lists.size(); ++k) {
      cur[k] = lists[k].first;
      end[k] = lists[k].first + lists[k].second;
    }
    for (const uint32_t* it = cur[0]; it != end[0]; ++it) {
      uint32_t id = *it;
      bool all = true;
      for (size_t k = 1; k < lists.size(); ++k) {
        cur[k] = gallop(cur[k], end[k], id);
        // Once a list is used up, no larger entry number can be in it, so the search is over
        // rather than just this candidate.
        if (cur[k] == end[k]) return;
        if (*cur[k] != id) {
          all = false;
          break;
        }
      }
      if (all && !fn(id)) return;
    }
    return;
  }
  // One pass over the concatenated lower-cased names; a hit that runs across two names is none.
  if (word.empty()) return;
  // One or two characters make no trigram, so the lowered names are searched as one long text. The
  // scan ends after 1001 hits, which bounds the work for a letter that nearly every name contains.
  std::string_view all = t.lowerArena();
  size_t collected = 0, from = 0;
  uint32_t next = 0;  // entries below this one are done
  while (collected <= 1000) {
    size_t at = all.find(word, from);
    if (at == std::string_view::npos) return;
    uint32_t id = t.entryAtLowerOffset(at, next);
    std::string_view lname = t.lowerName(id);
    size_t off = size_t(lname.data() - all.data());
    // With the names "ab" and "cd" stored as "abcd", the word "bc" is found at 1, but 1 + 2
    // exceeds the end of "ab" at 2, so it is skipped and the scan resumes one byte on.
    if (at + word.size() <= off + lname.size()) {
      ++collected;
      if (!fn(id)) return;
      // Resuming behind the name reports an entry once however often it holds the word. Moving
      // `next` along with `from` also meets entryAtLowerOffset()'s demand that its starting record
      // is not past the hit.
      next = id + 1;
      from = off + lname.size();
    } else {
      from = at + 1;
    }
  }
}

namespace {

// `len` receives the byte length of the character at `i` whether or not it is a space, so the
// caller can step over it. `i` must be inside the text. The listed code points are Unicode white
// space, such as the no-break space 0xA0.
bool isSpaceAt(std::string_view s, size_t i, size_t& len) {
  unsigned char c = static_cast<unsigned char>(s[i]);
  if (c < 0x80) {
    len = 1;
    return c == ' ' || (c >= '\t' && c <= '\r');
  }
  size_t j = i;
  char32_t cp = utf8::decode(s, j);
  len = j - i;
  return cp == 0x85 || cp == 0xA0 || cp == 0x1680 || (cp >= 0x2000 && cp <= 0x200A) ||
         cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

std::vector<std::string> words(std::string_view s) {
  std::vector<std::string> out;
  std::string cur;
  size_t i = 0;
  while (i < s.size()) {
    size_t len;
    if (isSpaceAt(s, i, len)) {
      if (!cur.empty()) out.push_back(std::move(cur));
      // A moved-from string has an unspecified value; clearing it gives the next word a defined
      // start. Runs of spaces add nothing, so a blank query yields no words.
      cur.clear();
    } else {
      cur.append(s.substr(i, len));
    }
    i += len;
  }
  if (!cur.empty()) out.push_back(std::move(cur));
  return out;
}

}  // namespace

// A lone word starting with a dot lists files by extension in table order. Otherwise the first
// word supplies candidates, the lambda scores them, and the best `limit` are copied out. A blank
// query or a limit of zero or less gives an empty list.
std::vector<FileEntry> searchSnapshot(const Snapshot& s, std::string_view query, int limit) {
  std::vector<FileEntry> out;
  if (limit <= 0) return out;
  const EntryTable& t = s.table;
  std::string q = lowerFileText(query);
  std::vector<std::string> ws = words(q);
  if (ws.empty()) return out;

  if (q.size() >= 2 && q.front() == '.' && ws.size() == 1) {
    // Extensions are compared as ids, so the loop over the table does no string work. An extension
    // that no entry has ends the search without the loop.
    std::vector<uint32_t> ids = t.extIdsFor(q);
    if (ids.empty()) return out;
    for (uint32_t i = 0; i < t.size() && out.size() < size_t(limit); ++i) {
      if (t.isDir(i)) continue;
      uint32_t x = t.extId(i);
      if (std::find(ids.begin(), ids.end(), x) != ids.end()) out.push_back(t.entry(i));
    }
    return out;
  }

  struct Match {
    int score;
    uint32_t id;
  };
  std::vector<Match> matches;
  // The scan stops at ten times the limit, 300 matches for a limit of 30, so a common word does
  // not walk the whole table. Ranking happens among the matches gathered by then.
  const size_t cap = size_t(limit) * 10;
  std::string lowerPath;
  struct FolderHit {
    bool valid = false;
    uint32_t dir = 0;
    std::string_view folder;
    bool found = false;
  };
  // One remembered folder answer per query word, since the words are tested separately and would
  // otherwise evict one another.
  std::vector<FolderHit> folderCache(ws.size());
  forEachCandidate(s, ws[0], [&](uint32_t id) {
    std::string_view lname = t.lowerName(id);
    int score = -1;
    if (ws.size() == 1) {
      const std::string& w = ws[0];
      std::string_view ext = t.lowerExt(id);
      std::string_view base = lname;
      // The extension is taken off only if the name really ends with it, so that "main" can equal
      // the base of "main.cpp".
      if (!ext.empty() && base.size() >= ext.size() &&
          base.compare(base.size() - ext.size(), ext.size(), ext) == 0)
        base.remove_suffix(ext.size());
      // Lower is better. For "main", "main.cpp" scores 0, "mainwindow.h" 1 and "domain.txt" 2. A
      // candidate that shares just the trigrams keeps -1 and is dropped.
      if (base == w) score = 0;
      else if (base.substr(0, w.size()) == w) score = 1;
      else if (lname.find(w) != std::string_view::npos) score = 2;
    } else {
      bool all = true;
      // Every word has to be found, in the name or else in the path; the name is tried first as it
      // is already lowered.
      for (size_t k = 0; k < ws.size(); ++k) {
        const std::string& w = ws[k];
        if (lname.find(w) != std::string_view::npos) continue;
        bool found;
        if (w.find('/') == std::string::npos) {
          // Not in the name and no separator in the word: only the folder part can hold it, and
          // candidates of one folder come in runs.
          std::string_view folder = t.pathFolder(id);
          uint32_t dir = t.dirId(id);
          auto& c = folderCache[k];
          // Where folders follow the interned ids, comparing two numbers is enough; otherwise the
          // folder texts are compared. The cached view points into the table, which outlives this
          // call's use of it.
          bool same = c.valid && (t.foldersFollowDirs() ? c.dir == dir : c.folder == folder);
          if (!same) c = {true, dir, folder, containsLowered(folder, w, lowerPath)};
          found = c.found;
        } else {
          // A word with a slash, such as "src/ma", can span the folder and the name, so the whole
          // path is searched and no folder answer can be reused.
          found = containsLowered(t.path(id), w, lowerPath);
        }
        if (!found) {
          all = false;
          break;
        }
      }
      if (all) score = 1;
    }
    if (score >= 0) matches.push_back({score, id});
    return matches.size() < cap;
  });
  // Names are compared in their original spelling, byte by byte, so "B" comes before "a". The
  // stable sort leaves entries with equal score and name in table order.
  std::stable_sort(matches.begin(), matches.end(), [&](const Match& a, const Match& b) {
    if (a.score != b.score) return a.score < b.score;
    return t.name(a.id) < t.name(b.id);
  });
  size_t n = std::min(matches.size(), size_t(limit));
  out.reserve(n);
  for (size_t k = 0; k < n; ++k) out.push_back(t.entry(matches[k].id));
  return out;
}

// ---------------------------------------------------------------- fileindex.json

namespace {

void appendJsonString(std::string& out, std::string_view s) {
  static const char* kHex = "0123456789abcdef";
  out += '"';
  size_t i = 0;
  while (i < s.size()) {
    // Runs of plain printable ASCII go in one append.
    size_t j = i;
    while (j < s.size()) {
      unsigned char b = static_cast<unsigned char>(s[j]);
      if (b < 0x20 || b >= 0x80 || b == '"' || b == '\\') break;
      ++j;
    }
    if (j > i) {
      out.append(s.data() + i, j - i);
      i = j;
      if (i == s.size()) break;
    }
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      size_t j = i;
      char32_t cp = utf8::decode(s, j);
      // A failed decode shows as 0xFFFD after one byte, while a genuine U+FFFD takes three, so the
      // length tells them apart. The bad byte is written as U+FFFD; valid characters are copied
      // unescaped.
      if (cp == 0xFFFD && j == i + 1) out += "\xEF\xBF\xBD";  // keep the file valid JSON
      else out.append(s.substr(i, j - i));
      i = j;
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += char(c);
        }
    }
    ++i;
  }
  out += '"';
}

}  // namespace

// The exact text matters: readBlocks() looks for the opening, for "},{" followed by the name key,
// and for the closing part literally. Adding spaces or moving "name" from first place would send
// each load through the slower parse of the whole file. The key order also feeds the hints in
// fieldKey().
std::string serializeIndex(const Snapshot& s) {
  const EntryTable& t = s.table;
  std::string out;
  out.reserve(t.size() * 200 + 64);
  out += "{\"entries\":[";
  // The longest 64-bit number takes 20 characters and a terminator, so snprintf is not cut short
  // and its result is the true length.
  char num[24];
  for (uint32_t i = 0; i < t.size(); ++i) {
    if (i) out += ',';
    out += "{\"name\":";
    appendJsonString(out, t.name(i));
    out += ",\"path\":";
    appendJsonString(out, t.path(i));
    out += ",\"dir\":";
    appendJsonString(out, t.dir(i));
    out += ",\"ext\":";
    appendJsonString(out, t.ext(i));
    out += ",\"size\":";
    out.append(num, size_t(std::snprintf(num, sizeof num, "%lld", static_cast<long long>(t.size(i)))));
    out += ",\"modTime\":";
    out.append(num, size_t(std::snprintf(num, sizeof num, "%lld", static_cast<long long>(t.modTime(i)))));
    out += t.isDir(i) ? ",\"isDir\":true}" : ",\"isDir\":false}";
  }
  out += "],\"indexedAt\":";
  out += std::to_string(s.indexedAt);
  out += '}';
  return out;
}

void writeIndexFile(const std::filesystem::path& file, const Snapshot& s) {
  (void)atomicWriteFile(file, serializeIndex(s), 0644);
}

namespace {

// Keys match exactly or, failing that, without regard to ASCII case.
bool keyIs(std::string_view key, std::string_view want) {
  if (key.size() != want.size()) return false;
  if (key == want) return true;
  for (size_t i = 0; i < key.size(); ++i) {
    char a = key[i], b = want[i];
    if (a >= 'A' && a <= 'Z') a = char(a + 32);
    if (b >= 'A' && b <= 'Z') b = char(b + 32);
    if (a != b) return false;
  }
  return true;
}

// Collects one entry for the SAX reader, whose fields may come in any order; it goes into the
// table when the object closes. It must be cleared before each entry, or a missing key would
// inherit the previous entry's value.
struct Fields {
  std::string name, path, dir, ext;
  int64_t size = 0, modTime = 0;
  bool isDir = false;
  void clear() {
    name.clear();
    path.clear();
    dir.clear();
    ext.clear();
    size = modTime = 0;
    isDir = false;
  }
  // False when the table refuses the entry, which ends the parse.
  bool commit(EntryTable& t) {
    uint32_t d = t.internDir(dir);
    return t.add(name, path, d, ext, size, modTime, isDir) != EntryTable::kNone;
  }
};

#ifdef TULVO_HAVE_SIMDJSON
namespace od = simdjson::ondemand;

enum class Key { kName, kPath, kDir, kExt, kSize, kModTime, kIsDir, kEntries, kIndexedAt, kOther };

Key keyOf(std::string_view k) {
  static const std::pair<std::string_view, Key> kKeys[] = {
      {"name", Key::kName},   {"path", Key::kPath},       {"dir", Key::kDir},
      {"ext", Key::kExt},     {"size", Key::kSize},       {"modTime", Key::kModTime},
      {"isDir", Key::kIsDir}, {"entries", Key::kEntries}, {"indexedAt", Key::kIndexedAt}};
  for (auto& [name, key] : kKeys)
    if (keyIs(k, name)) return key;
  return Key::kOther;
}

// The raw key is compared first (no unescaping), starting with the key this program writes at
// that position; other spellings go through the slow path.
Key fieldKey(od::field& f, size_t hint = 0) {
  od::raw_json_string raw = f.key();
  // Listed in the order serializeIndex() writes them, so the position of a field is its hint: the
  // fourth field, position 3, matches "ext" at the first compare. The root object passes 7, which
  // is "entries".
  static constexpr std::pair<std::string_view, Key> kKeys[] = {
      {"name", Key::kName},   {"path", Key::kPath},       {"dir", Key::kDir},
      {"ext", Key::kExt},     {"size", Key::kSize},       {"modTime", Key::kModTime},
      {"isDir", Key::kIsDir}, {"entries", Key::kEntries}, {"indexedAt", Key::kIndexedAt}};
  constexpr size_t n = sizeof kKeys / sizeof kKeys[0];
  if (hint < n && raw.unsafe_is_equal(kKeys[hint].first)) return kKeys[hint].second;
  for (auto& [name, key] : kKeys)
    if (raw.unsafe_is_equal(name)) return key;
  // Reached by keys that contain escapes, differ in letter case or are unknown.
  std::string_view k;
  if (f.unescaped_key().get(k)) return Key::kOther;
  return keyOf(k);
}

// A string value as a view: straight into the file's text when it holds no escapes, else
// unescaped into `buf`.
bool readString(od::value& v, std::string_view& out, std::string& buf) {
  // Null counts as an empty string. Another type answers false, which rejects the entry list.
  if (v.is_null()) {
    out = {};
    return true;
  }
  od::json_type type;
  if (v.type().get(type) || type != od::json_type::string) return false;
  // The raw token can carry trailing white space, so it is cut back to its closing quote before
  // the quotes are removed.
  std::string_view raw = v.raw_json_token();
  while (!raw.empty() && raw.back() != '"') raw.remove_suffix(1);
  if (raw.size() >= 2 && raw.find('\\') == std::string_view::npos) {
    out = raw.substr(1, raw.size() - 2);
    return true;
  }
  // With a backslash present the text must be unescaped. The result is copied into `buf`, and the
  // view stays good until that buffer is used again.
  std::string_view s;
  if (v.get_string().get(s)) return false;
  buf.assign(s);
  out = buf;
  return true;
}

// Null keeps the value the caller put in `out`. get() answers an error code, hence the negation.
bool readInt(od::value& v, int64_t& out) {
  if (v.is_null()) return true;
  return !v.get_int64().get(out);
}

// The entries of one array, appended to the table.
bool parseEntries(od::array& arr, EntryTable& t, std::string (&bufs)[4]) {
  // Returns false at the first bad entry, leaving the ones before it in the table, so the caller
  // has to discard them. The four buffers belong to the four string fields: with a shared one, an
  // escaped path would overwrite an escaped name before add() has copied it.
  for (auto el : arr) {
    od::object o;
    if (el.get_object().get(o)) return false;
    std::string_view name, path, dir, ext;
    int64_t size = 0, modTime = 0;
    bool isDir = false;
    size_t pos = 0;
    for (auto ef : o) {
      od::field f;
      if (std::move(ef).get(f)) return false;
      od::value& ev = f.value();
      bool good = true;
      switch (fieldKey(f, pos++)) {
        case Key::kName: good = readString(ev, name, bufs[0]); break;
        case Key::kPath: good = readString(ev, path, bufs[1]); break;
        case Key::kDir: good = readString(ev, dir, bufs[2]); break;
        case Key::kExt: good = readString(ev, ext, bufs[3]); break;
        case Key::kSize: good = readInt(ev, size); break;
        case Key::kModTime: good = readInt(ev, modTime); break;
        case Key::kIsDir: good = ev.is_null() || !ev.get_bool().get(isDir); break;
        default: break;
      }
      if (!good) return false;
    }
    uint32_t d = t.internDir(dir);
    if (t.add(name, path, d, ext, size, modTime, isDir) == EntryTable::kNone) return false;
  }
  return true;
}

bool parsePadded(const simdjson::padded_string& text, EntryTable& t, int64_t& indexedAt) {
  od::parser parser;
  od::document doc;
  if (parser.iterate(text).get(doc)) return false;
  od::object root;
  if (doc.get_object().get(root)) return false;
  std::string bufs[4];
  for (auto rf : root) {
    od::field field;
    if (std::move(rf).get(field)) return false;
    Key key = fieldKey(field, 7);
    od::value& v = field.value();
    if (key == Key::kEntries) {
      // A null list is taken as an empty one.
      if (v.is_null()) continue;
      od::array arr;
      if (v.get_array().get(arr)) return false;
      if (!parseEntries(arr, t, bufs)) return false;
    } else if (key == Key::kIndexedAt) {
      if (!readInt(v, indexedAt)) return false;
    }
  }
  // Nothing may follow the root object.
  return doc.current_location().error() == simdjson::OUT_OF_BOUNDS;
}

// One parse over `text` (an array of entries or the tail object), with simdjson's padding.
bool parseChunk(od::parser& parser, std::string& chunk, EntryTable& t, std::string (&bufs)[4],
                int64_t* indexedAt) {
  // simdjson reads past the end of the text, so the string must own that much spare capacity. A
  // non-null `indexedAt` marks the tail object, a null one an array of entries.
  size_t len = chunk.size();
  chunk.reserve(len + simdjson::SIMDJSON_PADDING);
  od::document doc;
  if (parser.iterate(chunk.data(), len, chunk.capacity()).get(doc)) return false;
  if (indexedAt) {
    od::object o;
    if (doc.get_object().get(o)) return false;
    for (auto rf : o) {
      od::field f;
      if (std::move(rf).get(f)) return false;
      // A further key in the tail means a layout this reader does not cover; refusing it leaves
      // the decision to the parse of the whole file.
      if (fieldKey(f) != Key::kIndexedAt) return false;
      if (!readInt(f.value(), *indexedAt)) return false;
    }
  } else {
    od::array arr;
    if (doc.get_array().get(arr)) return false;
    if (!parseEntries(arr, t, bufs)) return false;
  }
  return doc.current_location().error() == simdjson::OUT_OF_BOUNDS;
}

// One block of whole entries ("[...]"), parsed into its own table off the reading thread.
struct Chunk {
  std::string text;
  size_t bytes = 0;  // of the file
  EntryTable part;
  // A worker sets `done` under the pipeline's lock after filling `part` and `ok`, so a thread that
  // sees it set under that lock can read the other two.
  bool ok = false, done = false;
};

// Parses chunks on a few worker threads while the caller reads the next ones, and appends the
// parts to the table in file order. The number of chunks held at once is bounded, so memory
// stays a few blocks above the table itself.
class ChunkPipeline {
 public:
  /// `fileBytes`, when known, sizes the table from the first chunk's proportions.
  ChunkPipeline(EntryTable& t, size_t workers, size_t fileBytes)
      : t_(t), workers_(workers), maxHeld_(workers * 2), fileBytes_(fileBytes) {}
  // The workers hold plain pointers to chunks owned by held_, so they must be joined before the
  // members are destroyed. A chunk already being parsed is finished first.
  ~ChunkPipeline() {
    {
      std::lock_guard lk(mu_);
      closing_ = true;
      queue_.clear();  // after a failure, chunks not yet taken are not worth parsing
    }
    work_.notify_all();
    for (auto& th : threads_) th.join();
  }
  ChunkPipeline(const ChunkPipeline&) = delete;
  ChunkPipeline& operator=(const ChunkPipeline&) = delete;

  /// Queues a chunk; `last` when no other follows (a lone chunk is parsed here, no thread
  /// started). False once any chunk has failed.
  bool add(std::unique_ptr<Chunk> c, bool last) {
    if (failed_) return false;
    // Threads start with the first chunk that has a successor. As long as there are none, nothing
    // is held back, so a chunk parsed here can be merged at once without breaking the file order.
    if (threads_.empty() && (last || workers_ == 0 || !startWorkers())) {
      parseOne(parser_, *c);
      return merge(*c);
    }
    {
      std::lock_guard lk(mu_);
      queue_.push_back(c.get());
      held_.push_back(std::move(c));
    }
    work_.notify_one();
    // Slows the reader down to the parsers: with 3 workers, the seventh held chunk makes it wait
    // for the oldest. held_ is touched by the calling thread alone, so its size needs no lock
    // here.
    while (held_.size() > maxHeld_)
      if (!mergeFront()) return false;
    return true;
  }
  /// Waits for every queued chunk; false when one failed.
  bool finish() {
    while (!held_.empty())
      if (!mergeFront()) return false;
    return !failed_;
  }

 private:
  static void parseOne(od::parser& parser, Chunk& c) {
    std::string bufs[4];
    c.bytes = c.text.size();
    // Sized for a quarter more than the chunk holds, so a chunk of shorter than usual entries
    // seldom regrows its table.
    c.part.reserveForFile(c.bytes + c.bytes / 4);
    c.ok = parseChunk(parser, c.text, c.part, bufs, nullptr);
    // The table has copied what it needs, so the text is released now instead of when the chunk is
    // merged.
    c.text = std::string();
  }
  bool merge(Chunk& c) {
    // For a file of 100 MiB and a first chunk of 128 KiB the factor is 800 * 1.05 = 840. An
    // unknown file size is 0 and skips the step.
    if (c.ok && !reserved_ && fileBytes_ > c.bytes && c.bytes > 0) {
      // Entries of one list are much alike: the first chunk tells what the whole file needs,
      // with a little room so the table is neither regrown nor copied again by shrink().
      t_.reserveScaled(c.part, 1.05 * double(fileBytes_) / double(c.bytes));
    }
    // Set even if nothing was reserved, so the estimate is tried with the first chunk and not
    // again.
    reserved_ = true;
    if (!c.ok || !t_.append(c.part)) failed_ = true;
    return !failed_;
  }
  // Waits for the oldest chunk even when later ones are ready, because entry numbers have to
  // follow the file. held_ must not be empty.
  bool mergeFront() {
    std::unique_ptr<Chunk> c;
    {
      std::unique_lock lk(mu_);
      done_.wait(lk, [&] { return held_.front()->done; });
      c = std::move(held_.front());
      held_.pop_front();
    }
    return merge(*c);
  }
  bool startWorkers() {
    for (size_t i = 0; i < workers_; ++i) {
      try {
        threads_.emplace_back([this] { run(); });
      } catch (const std::system_error&) {
        break;  // fewer threads (or none: the caller parses in line)
      }
    }
    return !threads_.empty();
  }
  void run() {
    // Each worker has its own parser, since a parser's buffers serve one document at a time.
    od::parser parser;
    std::unique_lock lk(mu_);
    while (true) {
      work_.wait(lk, [&] { return closing_ || !queue_.empty(); });
      if (queue_.empty()) return;  // closing
      Chunk* c = queue_.front();
      queue_.pop_front();
      // Parsing without the lock is what lets the workers run side by side; the chunk is out of
      // the queue, so no other worker can take it.
      lk.unlock();
      parseOne(parser, *c);
      lk.lock();
      c->done = true;
      done_.notify_all();
    }
  }

  EntryTable& t_;
  size_t workers_, maxHeld_, fileBytes_;
  bool failed_ = false, reserved_ = false;
  od::parser parser_;  // for chunks parsed in line
  std::mutex mu_;
  std::condition_variable work_, done_;
  std::deque<Chunk*> queue_;                  // not yet taken by a worker
  std::deque<std::unique_ptr<Chunk>> held_;   // every queued chunk, in file order
  bool closing_ = false;
  std::vector<std::thread> threads_;
};

// The form this program writes: {"entries":[{"name":...},...],"indexedAt":N}. Whole entries are
// cut at "},{"name":" (outside strings in valid JSON, since a string's quotes are escaped); a
// cut inside a nested value leaves an unbalanced, rejected chunk. `read` fills up to n bytes and
// answers how many (fewer at the end), or -1 on a read error.
bool readBlocks(const std::function<long(char*, size_t)>& read, size_t block, size_t workers,
                size_t fileBytes, EntryTable& t, int64_t& indexedAt) {
  static constexpr std::string_view kHead = "{\"entries\":[";
  static constexpr std::string_view kSep = "},{\"name\":";
  static constexpr std::string_view kTail = "],\"indexedAt\":";
  if (block < 16) block = 16;
  char head[kHead.size()];
  if (read(head, kHead.size()) != long(kHead.size()) || std::string_view(head, kHead.size()) != kHead)
    return false;
  ChunkPipeline pipeline(t, workers, fileBytes);
  std::string carry;  // the start of the entry the last block cut off
  bool first = true;
  while (true) {
    // Each block is read straight into its chunk: "[" + carry + block, with room for the
    // closing "]" and the parser's padding so nothing is copied again.
    auto c = std::make_unique<Chunk>();
    std::string& b = c->text;
    b.reserve(2 + carry.size() + block + simdjson::SIMDJSON_PADDING);
    b += '[';
    b += carry;
    size_t old = b.size();
    long got = 0;
    // Reads straight into the string without zeroing the new part first, then sets the length to
    // what arrived. On an error the length stays `old`, and `got` carries the error out.
    b.resize_and_overwrite(old + block, [&](char* p, size_t) {
      got = read(p + old, block);
      return old + size_t(std::max(got, 0L));
    });
    if (got < 0) return false;
    // A short read marks the end. If the file ends exactly on a block boundary, one more round
    // reads 0 bytes and finds the tail in the carry.
    bool eof = size_t(got) < block;
    if (!eof) {
      size_t p = b.rfind(kSep);
      if (p == std::string::npos) {  // an entry longer than the block: read on
        // Leaves out the leading "[", which the next round puts in front again.
        carry.assign(b, 1);
        continue;
      }
      // For [{A},{"name":B the cut `p` is at the brace closing A: the chunk becomes [{A}] and the
      // carry starts with {"name":B. The carry must be taken before the text is shortened.
      carry.assign(b, p + 2);  // from the next entry's "{"
      b.resize(p + 1);         // up to its "}"
      b += ']';
      if (!pipeline.add(std::move(c), false)) return false;
      first = false;
      continue;
    }
    // The last occurrence is the real tail. From [{A}],"indexedAt":5} the entries keep [{A}] and
    // the tail becomes {"indexedAt":5}.
    size_t p = b.rfind(kTail);
    if (p == std::string::npos) return false;
    std::string tail = "{";
    tail.append(b, p + 2);  // after "],"
    // At p = 1 the text begins with "[]", an empty list, and there is nothing to queue.
    if (p > 1) {
      b.resize(p + 1);  // the entries and the array's "]"
      if (!pipeline.add(std::move(c), first)) return false;
    }
    if (!pipeline.finish()) return false;
    od::parser parser;
    std::string bufs[4];
    // A local value, so a tail that fails to parse leaves the caller's `indexedAt` unchanged.
    int64_t at = 0;
    if (!parseChunk(parser, tail, t, bufs, &at)) return false;
    indexedAt = at;
    return true;
  }
}

// One core is left to the reading thread: 2 cores give 1 worker, 4 or more give 3. With one core,
// or a count the system does not report (0), chunks are parsed in line.
size_t parseWorkers() {
  unsigned hw = std::thread::hardware_concurrency();
  return hw <= 1 ? 0 : std::min<size_t>(hw - 1, 3);
}

bool readStream(std::istream& in, size_t block, size_t fileBytes, EntryTable& t, int64_t& indexedAt) {
  auto read = [&](char* p, size_t n) -> long {
    in.read(p, std::streamsize(n));
    // Reaching the end sets the fail bit but not the bad bit, so a short last block counts as a
    // success.
    return in.bad() ? -1 : long(in.gcount());
  };
  return readBlocks(read, block, parseWorkers(), fileBytes, t, indexedAt);
}

}  // namespace

// Takes just the layout serializeIndex() writes, with no second attempt. The size is passed as 0,
// for unknown, so the table is not sized ahead.
bool readIndexStream(std::istream& in, size_t block, EntryTable& t, int64_t& indexedAt) {
  return readStream(in, block, 0, t, indexedAt);
}

namespace {
#endif

// Streaming reader over nlohmann's SAX interface: fills the table without building a document.
class IndexSax : public nlohmann::json_sax<nlohmann::json> {
 public:
  IndexSax(EntryTable& t, int64_t& at) : t_(t), at_(at) {}

  bool null() override { return scalar(Kind::kNull, 0, false, nullptr); }
  bool boolean(bool v) override { return scalar(Kind::kBool, 0, v, nullptr); }
  bool number_integer(number_integer_t v) override { return scalar(Kind::kInt, int64_t(v), false, nullptr); }
  bool number_unsigned(number_unsigned_t v) override {
    // A number beyond the signed range is passed on as an unusable kind, so a size or time field
    // rejects it instead of turning negative.
    if (v > uint64_t(INT64_MAX)) return scalar(Kind::kOther, 0, false, nullptr);
    return scalar(Kind::kInt, int64_t(v), false, nullptr);
  }
  bool number_float(number_float_t, const string_t&) override { return scalar(Kind::kOther, 0, false, nullptr); }
  bool string(string_t& v) override { return scalar(Kind::kString, 0, false, &v); }
  bool binary(binary_t&) override { return false; }

  // Answering false makes the parser stop. An object may stand as the root, as an element of the
  // list or inside an ignored value; elsewhere it is an error.
  bool start_object(std::size_t) override {
    Where w = where();
    if (w == Where::kIgnore) return ++ignore_, true;
    if (w == Where::kTop) return depth_ = 1, true;
    if (w == Where::kElement) {
      f_.clear();
      return depth_ = 3, true;
    }
    return false;
  }
  bool start_array(std::size_t) override {
    Where w = where();
    if (w == Where::kIgnore) return ++ignore_, true;
    if (w == Where::kEntries) return depth_ = 2, true;
    return false;
  }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }
  bool key(string_t& k) override {
    // Keys inside a skipped value must not change the field being read outside it.
    if (ignore_) return true;
    if (depth_ == 1) key1_ = canonical(k);
    else if (depth_ == 3) field_ = canonical(k);
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  enum class Kind { kNull, kBool, kInt, kString, kOther };
  enum class Where { kIgnore, kTop, kEntries, kIndexedAt, kElement, kField };

  // Tells what the next value is from the depth and the last key seen. Unknown keys lead to
  // kIgnore, which skips their values whatever their shape.
  Where where() const {
    if (ignore_) return Where::kIgnore;
    switch (depth_) {
      case 0: return Where::kTop;
      case 1: return key1_ == "entries" ? Where::kEntries : key1_ == "indexedAt" ? Where::kIndexedAt : Where::kIgnore;
      case 2: return Where::kElement;
      default: return field_ == "?" ? Where::kIgnore : Where::kField;
    }
  }
  // Closing brackets of skipped values are counted off first. Leaving depth 3 ends an entry and
  // stores it; a refused entry stops the parse.
  bool close() {
    if (ignore_) return --ignore_, true;
    if (depth_ == 3) {
      depth_ = 2;
      return f_.commit(t_);
    }
    --depth_;
    return true;
  }
  bool scalar(Kind k, int64_t i, bool b, string_t* s) {
    switch (where()) {
      case Where::kIgnore: return true;
      case Where::kTop:
      case Where::kElement: return false;
      // Null stands for an empty list; another scalar in its place is an error.
      case Where::kEntries: return k == Kind::kNull;
      case Where::kIndexedAt:
        if (k == Kind::kInt) at_ = i;
        return k == Kind::kInt || k == Kind::kNull;
      case Where::kField: break;
    }
    // The field keeps the default that clear() gave it.
    if (k == Kind::kNull) return true;
    if (field_ == "size" || field_ == "modTime") {
      if (k != Kind::kInt) return false;
      (field_ == "size" ? f_.size : f_.modTime) = i;
      return true;
    }
    if (field_ == "isDir") {
      if (k != Kind::kBool) return false;
      f_.isDir = b;
      return true;
    }
    if (k != Kind::kString) return false;
    std::string& dst = field_ == "name" ? f_.name : field_ == "path" ? f_.path : field_ == "dir" ? f_.dir : f_.ext;
    // The parser passes its string by non-const reference and does not need it afterwards, so the
    // text is moved rather than copied.
    dst = std::move(*s);
    return true;
  }
  static std::string canonical(const std::string& k) {
    for (const char* w : {"entries", "indexedAt", "name", "path", "dir", "ext", "size", "modTime", "isDir"})
      if (keyIs(k, w)) return w;
    return "?";
  }

  EntryTable& t_;
  int64_t& at_;
  Fields f_;
  // 0 is before the root, 1 in the root object, 2 in the list and 3 in an entry. ignore_ counts
  // the open brackets of a skipped value separately, so depth_ stands still meanwhile.
  int depth_ = 0;
  int ignore_ = 0;
  std::string key1_, field_ = "?";
};


}  // namespace

bool parseIndexText(std::string_view text, EntryTable& t, int64_t& indexedAt) {
#ifdef TULVO_HAVE_SIMDJSON
  // Copies the text, because simdjson needs readable padding behind it and a view does not promise
  // that.
  simdjson::padded_string padded(text);
  return parsePadded(padded, t, indexedAt);
#else
  return parseIndexTextSax(text, t, indexedAt);
#endif
}

bool parseIndexTextSax(std::string_view text, EntryTable& t, int64_t& indexedAt) {
  IndexSax sax(t, indexedAt);
  // The final `true` asks for strict parsing, so text after the root object is an error, as it is
  // in parsePadded().
  return nlohmann::json::sax_parse(text, &sax, nlohmann::json::input_format_t::json, true);
}

bool readIndexFile(const std::filesystem::path& file, EntryTable& t, int64_t& indexedAt) {
#ifdef TULVO_HAVE_SIMDJSON
  std::error_code ec;
  // A missing file ends here with the table untouched.
  size_t bytes = size_t(std::filesystem::file_size(file, ec));
  if (ec) return false;
  {
    // In blocks first, parsed on a few threads while the next ones are read: neither the text
    // nor simdjson's index of it is ever held whole.
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    if (readStream(in, 128 << 10, bytes, t, indexedAt)) return true;
  }
  // Another layout (or a bad file): one parse of the whole text decides.
  t = EntryTable();
  // The table was emptied first because blocks merged before the failure would otherwise be in the
  // list twice.
  simdjson::padded_string text;
  if (simdjson::padded_string::load(file.string()).get(text)) return false;
  return parsePadded(text, t, indexedAt);
#else
  auto text = readFile(file);
  if (!text) return false;
  return parseIndexText(*text, t, indexedAt);
#endif
}

}  // namespace tulvo::fileindex_detail
