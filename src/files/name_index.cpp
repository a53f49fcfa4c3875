#include "files/name_index.hpp"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <thread>

#include "core/textcase.hpp"
#include "core/utf8.hpp"

namespace tulvo::fileindex_detail {

namespace {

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

// Distinct trigram keys of a lower-cased name (in no particular order).
void trigramsOf(std::string_view lname, std::vector<char32_t>& cps, std::vector<uint64_t>& out) {
  out.clear();
  cps.clear();
  bool ascii = true;
  for (char c : lname) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
  if (ascii) {
    for (size_t k = 0; k + 2 < lname.size(); ++k)
      out.push_back(trigramKey(static_cast<unsigned char>(lname[k]),
                               static_cast<unsigned char>(lname[k + 1]),
                               static_cast<unsigned char>(lname[k + 2])));
  } else {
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
    for (size_t k = 0; k + 2 < cps.size(); ++k)
      out.push_back(trigramKey(cps[k], cps[k + 1], cps[k + 2]));
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
}

// Open-addressing map trigram key -> slot, for the build only.
class KeyMap {
 public:
  explicit KeyMap(size_t expect) {
    size_t n = 1024;
    while (n < expect * 2) n *= 2;
    keys_.assign(n, kEmpty);
    vals_.assign(n, 0);
  }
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
  uint32_t* find(uint64_t key) {
    size_t i = slot(key);
    return keys_[i] == kEmpty ? nullptr : &vals_[i];
  }
  const uint32_t* find(uint64_t key) const {
    size_t i = slot(key);
    return keys_[i] == kEmpty ? nullptr : &vals_[i];
  }
  template <class F>
  void each(F f) {
    for (size_t i = 0; i < keys_.size(); ++i)
      if (keys_[i] != kEmpty) f(keys_[i], vals_[i]);
  }
  size_t size() const { return count_; }

 private:
  static constexpr uint64_t kEmpty = ~uint64_t(0);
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

namespace {

// Runs fn(0) .. fn(n - 1), each on its own thread where one can be had.
template <class F>
void parallel(size_t n, const F& fn) {
  std::vector<std::thread> threads;
  size_t started = 0;
  for (; started + 1 < n; ++started) {
    try {
      threads.emplace_back([&fn, started] { fn(started); });
    } catch (const std::system_error&) {
      break;
    }
  }
  for (size_t j = started; j < n; ++j) fn(j);
  for (auto& th : threads) th.join();
}

size_t varintBytes(uint32_t v) {
  return v < (1u << 7) ? 1 : v < (1u << 14) ? 2 : v < (1u << 21) ? 3 : v < (1u << 28) ? 4 : 5;
}

}  // namespace

NameIndex NameIndex::build(const EntryTable& t, size_t threads) {
  NameIndex ix;
  const size_t n = t.size();
  // Each part of the list is counted and placed by its own thread; parts are in entry order,
  // so every list comes out ascending.
  const size_t parts = n < 20000 ? 1 : std::clamp<size_t>(threads, 1, 8);
  auto from = [&](size_t j) { return uint32_t(n * j / parts); };
  std::vector<KeyMap> counts(parts, KeyMap(1 << 12));
  parallel(parts, [&](size_t j) {
    std::vector<char32_t> cps;
    std::vector<uint64_t> keys;
    for (uint32_t i = from(j); i < from(j + 1); ++i) {
      trigramsOf(t.lowerName(i), cps, keys);
      for (uint64_t k : keys) ++counts[j][k];
    }
  });
  for (auto& c : counts) c.each([&](uint64_t k, uint32_t) { ix.keys_.push_back(k); });
  std::sort(ix.keys_.begin(), ix.keys_.end());
  ix.keys_.erase(std::unique(ix.keys_.begin(), ix.keys_.end()), ix.keys_.end());
  const size_t nk = ix.keys_.size();
  KeyMap slotOf(nk);
  for (size_t k = 0; k < nk; ++k) slotOf[ix.keys_[k]] = uint32_t(k);

  // Where each part's numbers of each key go in one plain array (as long as the build).
  std::vector<std::vector<uint32_t>> next(parts, std::vector<uint32_t>(nk, 0));
  for (size_t j = 0; j < parts; ++j)
    counts[j].each([&](uint64_t k, uint32_t c) { next[j][*slotOf.find(k)] = c; });
  counts.clear();
  std::vector<uint64_t> offs(nk + 1);
  uint64_t off = 0;
  for (size_t k = 0; k < nk; ++k) {
    offs[k] = off;
    for (size_t j = 0; j < parts; ++j) {
      uint32_t c = next[j][k];
      next[j][k] = uint32_t(off);
      off += c;
    }
  }
  offs[nk] = off;
  std::vector<uint32_t> plain(off);
  parallel(parts, [&](size_t j) {
    std::vector<char32_t> cps;
    std::vector<uint64_t> keys;
    std::vector<uint32_t>& at = next[j];
    for (uint32_t i = from(j); i < from(j + 1); ++i) {
      trigramsOf(t.lowerName(i), cps, keys);
      for (uint64_t k : keys) plain[at[*slotOf.find(k)]++] = i;
    }
  });
  next.clear();

  // Each list delta-coded, by ranges of keys: sizes first, then every range written in place.
  std::vector<uint64_t> byteOff(nk + 1), skipOff(nk + 1);
  auto keyFrom = [&](size_t j) { return nk * j / parts; };
  parallel(parts, [&](size_t j) {
    for (size_t k = keyFrom(j); k < keyFrom(j + 1); ++k) {
      uint32_t prev = 0;
      size_t bytes = 0;
      for (uint64_t x = offs[k]; x < offs[k + 1]; ++x) {
        bytes += varintBytes(plain[x] - prev);
        prev = plain[x];
      }
      byteOff[k + 1] = bytes;
      uint64_t count = offs[k + 1] - offs[k];
      skipOff[k + 1] = count ? (count - 1) / kBlock : 0;
    }
  });
  for (size_t k = 0; k < nk; ++k) {
    byteOff[k + 1] += byteOff[k];
    skipOff[k + 1] += skipOff[k];
  }
  ix.bytes_.resize(byteOff[nk] + 4);  // a little slack: a varint is never read past the end
  ix.skips_.resize(skipOff[nk]);
  ix.heads_.resize(nk);
  parallel(parts, [&](size_t j) {
    for (size_t k = keyFrom(j); k < keyFrom(j + 1); ++k) {
      Head& h = ix.heads_[k];
      h.off = byteOff[k];
      h.count = uint32_t(offs[k + 1] - offs[k]);
      h.skip = uint32_t(skipOff[k]);
      uint8_t* out = ix.bytes_.data() + h.off;
      Skip* skip = ix.skips_.data() + h.skip;
      uint32_t prev = 0;
      for (uint32_t x = 0; x < h.count; ++x) {
        uint32_t v = plain[offs[k] + x];
        out += putVarint(out, v - prev);
        if (x && x % kBlock == 0) *skip++ = {v, uint32_t(uint64_t(out - ix.bytes_.data()) - h.off)};
        prev = v;
      }
    }
  });
  return ix;
}

NameIndex::List NameIndex::find(uint64_t key) const {
  auto it = std::lower_bound(keys_.begin(), keys_.end(), key);
  if (it == keys_.end() || *it != key) return {};
  const Head& h = heads_[size_t(it - keys_.begin())];
  return {bytes_.data() + h.off, h.count, skips_.data() + h.skip};
}

size_t NameIndex::memoryBytes() const {
  return keys_.capacity() * 8 + heads_.capacity() * sizeof(Head) + bytes_.capacity() +
         skips_.capacity() * sizeof(Skip);
}

NameIndex::Cursor::Cursor(const List& l) : list_(l), p_(l.bytes) {
  if (list_.count) value_ = getVarint(p_);
}

void NameIndex::Cursor::next() {
  if (++index_ < list_.count) value_ += getVarint(p_);
}

void NameIndex::Cursor::seek(uint32_t id) {
  if (done() || value_ >= id) return;
  // Blocks whose first number is not above `id`: jump to the last of them, found by galloping
  // from the current block, then step through it.
  uint32_t blocks = (list_.count - 1) / kBlock;  // skip entries
  uint32_t b = index_ / kBlock;                  // current block; skip b - 1 describes it
  if (b < blocks && list_.skips[b].first <= id) {
    uint32_t lo = b, step = 1;  // skips[lo].first <= id
    while (lo + step < blocks && list_.skips[lo + step].first <= id) {
      lo += step;
      step *= 2;
    }
    uint32_t hi = std::min(blocks, lo + step);  // skips[hi].first > id, or hi == blocks
    while (hi - lo > 1) {
      uint32_t mid = lo + (hi - lo) / 2;
      if (list_.skips[mid].first <= id) lo = mid;
      else hi = mid;
    }
    const Skip& s = list_.skips[lo];
    index_ = (lo + 1) * kBlock;
    value_ = s.first;
    p_ = list_.bytes + s.pos;
  }
  while (value_ < id) {
    next();
    if (done()) return;
  }
}

// ---------------------------------------------------------------- search

namespace {
// Whether lower-cased `text` contains `word` (already lower-cased). ASCII text is folded into
// `scratch` without allocating once it has grown.
bool containsLowered(std::string_view text, const std::string& word, std::string& scratch) {
  scratch.resize(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      scratch = lowerEachReplacingInvalid(text);
      break;
    }
    scratch[i] = (c >= 'A' && c <= 'Z') ? char(c + 32) : char(c);
  }
  return scratch.find(word) != std::string::npos;
}
}  // namespace

void forEachCandidate(const Snapshot& s, const std::string& word,
                      const std::function<bool(uint32_t)>& fn) {
  const EntryTable& t = *s.table;
  if (!s.names) {
    for (uint32_t i = 0; i < t.size(); ++i)
      if (!fn(i)) return;
    return;
  }
  std::vector<char32_t> cps = codePoints(word);
  if (cps.size() >= 3) {
    std::vector<NameIndex::List> lists;
    for (size_t k = 0; k + 2 < cps.size(); ++k) {
      auto l = s.names->find(trigramKey(cps[k], cps[k + 1], cps[k + 2]));
      if (!l.count) return;
      lists.push_back(l);
    }
    // Every list is ascending, so walking the shortest one and seeking through the others
    // yields the same ascending intersection as intersecting in word order, and lets the caller
    // stop after the matches it needs.
    std::sort(lists.begin(), lists.end(),
              [](const auto& a, const auto& b) { return a.count < b.count; });
    std::vector<NameIndex::Cursor> cur(lists.begin(), lists.end());
    for (NameIndex::Cursor& first = cur[0]; !first.done(); first.next()) {
      uint32_t id = first.value();
      bool all = true;
      for (size_t k = 1; k < cur.size(); ++k) {
        cur[k].seek(id);
        if (cur[k].done()) return;
        if (cur[k].value() != id) {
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
  std::string_view all = t.lowerArena();
  size_t collected = 0, from = 0;
  uint32_t next = 0;  // entries below this one are done
  while (collected <= 1000) {
    size_t at = all.find(word, from);
    if (at == std::string_view::npos) return;
    uint32_t id = t.entryAtLowerOffset(at, next);
    std::string_view lname = t.lowerName(id);
    size_t off = size_t(lname.data() - all.data());
    if (at + word.size() <= off + lname.size()) {
      ++collected;
      if (!fn(id)) return;
      next = id + 1;
      from = off + lname.size();
    } else {
      from = at + 1;
    }
  }
}

namespace {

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

std::vector<FileEntry> searchSnapshot(const Snapshot& s, std::string_view query, int limit) {
  std::vector<FileEntry> out;
  if (limit <= 0) return out;
  const EntryTable& t = *s.table;
  std::string q = lowerEachReplacingInvalid(query);
  std::vector<std::string> ws = words(q);
  if (ws.empty()) return out;

  if (q.size() >= 2 && q.front() == '.' && ws.size() == 1) {
    for (uint32_t i = 0; i < t.size() && out.size() < size_t(limit); ++i)
      if (!t.isDir(i) && t.lowerExt(i) == q) out.push_back(t.entry(i));
    return out;
  }

  struct Match {
    int score;
    uint32_t id;
  };
  std::vector<Match> matches;
  const size_t cap = size_t(limit) * 10;
  std::string lowerPath, pathText;
  struct FolderHit {
    bool valid = false;
    bool byDir = false;  // the folder part is the folder's own (pathFollowsFolder)
    uint32_t dir = 0;
    std::string_view folder;
    bool found = false;
  };
  std::vector<FolderHit> folderCache(ws.size());
  forEachCandidate(s, ws[0], [&](uint32_t id) {
    std::string_view lname = t.lowerName(id);
    int score = -1;
    if (ws.size() == 1) {
      const std::string& w = ws[0];
      std::string_view ext = t.lowerExt(id);
      std::string_view base = lname;
      if (!ext.empty() && base.size() >= ext.size() &&
          base.compare(base.size() - ext.size(), ext.size(), ext) == 0)
        base.remove_suffix(ext.size());
      // The whole name counts as well as the base name: "main.cpp" finds main.cpp first.
      if (base == w || lname == w) score = 0;
      else if (base.substr(0, w.size()) == w) score = 1;
      else if (lname.find(w) != std::string_view::npos) score = 2;
    } else {
      bool all = true;
      for (size_t k = 0; k < ws.size(); ++k) {
        const std::string& w = ws[k];
        if (lname.find(w) != std::string_view::npos) continue;
        bool found;
        if (w.find_first_of("/\\") == std::string::npos) {
          // Not in the name and no separator in the word: only the folder part can hold it, and
          // candidates of one folder come in runs.
          bool byDir = t.pathFollowsFolder(id);
          uint32_t dir = t.dirId(id);
          std::string_view folder = t.pathFolder(id);
          auto& c = folderCache[k];
          bool same = c.valid && c.byDir == byDir && (byDir ? c.dir == dir : c.folder == folder);
          if (!same) c = {true, byDir, dir, folder, containsLowered(folder, w, lowerPath)};
          found = c.found;
        } else {
          pathText.clear();
          t.appendPath(id, pathText);
          found = containsLowered(pathText, w, lowerPath);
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
  std::stable_sort(matches.begin(), matches.end(), [&](const Match& a, const Match& b) {
    if (a.score != b.score) return a.score < b.score;
    return t.name(a.id) < t.name(b.id);
  });
  size_t n = std::min(matches.size(), size_t(limit));
  out.reserve(n);
  for (size_t k = 0; k < n; ++k) out.push_back(t.entry(matches[k].id));
  return out;
}

}  // namespace tulvo::fileindex_detail
