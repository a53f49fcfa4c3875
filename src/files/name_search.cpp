// Searching a snapshot of the file index: candidates from the name index (or a scan of the names
// without one), scored and the best kept.
#include "files/name_index.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>

#include "core/textcase.hpp"
#include "core/utf8.hpp"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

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
    // Each trigram's bytes in the word: a span's names are tested for them one by one.
    std::vector<std::string_view> grams;
    size_t at = 0;
    std::vector<size_t> starts;
    while (at < word.size()) {
      starts.push_back(at);
      utf8::decode(word, at);
    }
    starts.push_back(word.size());
    for (size_t k = 0; k + 2 < cps.size(); ++k) {
      auto l = s.names->find(trigramKey(cps[k], cps[k + 1], cps[k + 2]));
      if (!l.count) return;
      lists.push_back(l);
      grams.push_back(std::string_view(word).substr(starts[k], starts[k + 3] - starts[k]));
    }
    auto holdsAll = [&](std::string_view lname) {
      if (lname.find(word) != std::string_view::npos) return true;
      for (std::string_view g : grams)
        if (lname.find(g) == std::string_view::npos) return false;
      return true;
    };
    const uint32_t n = uint32_t(t.size());
    auto eachInSpan = [&](uint32_t span) {
      uint32_t from = span * NameIndex::kSpan, to = std::min(n, from + NameIndex::kSpan);
      if (from >= to) return true;
      // The span's names lie back to back: stepped through rather than looked up one by one.
      const char* name = t.lowerName(from).data();
      for (uint32_t id = from; id < to; ++id) {
        size_t len = t.lowerSize(id);
        if (holdsAll({name, len}) && !fn(id)) return false;
        name += len;
      }
      return true;
    };
    // Every list is ascending, so going through the shortest ones first yields the same
    // ascending spans as intersecting in word order, and lets the caller stop after the matches
    // it needs. The rarest trigram first for the names as well: a name without it fails at once.
    std::vector<size_t> order(lists.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = k;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return lists[a].count < lists[b].count; });
    std::vector<NameIndex::Cursor> cur;
    std::vector<std::string_view> rare;
    for (size_t k : order) {
      cur.emplace_back(lists[k]);
      rare.push_back(grams[k]);
    }
    grams = std::move(rare);
    // The two shortest lists are merged a chunk at a time without branching on their values
    // (the branches of a value-by-value walk follow no pattern, which costs more than the work);
    // the few spans both hold are looked up in the other lists.
    constexpr size_t kChunk = 256;
    std::vector<uint32_t> a, b, both;
    NameIndex::Cursor& first = cur[0];
    while (!first.done()) {
      a.clear();
      first.takeUpTo(UINT32_MAX, a, kChunk);
      if (cur.size() == 1) {
        both.swap(a);
      } else {
        b.clear();
        cur[1].seek(a.front());
        cur[1].takeUpTo(a.back(), b, SIZE_MAX);
        both.resize(std::min(a.size(), b.size()));
        size_t i = 0, j = 0, k = 0;
        while (i < a.size() && j < b.size()) {
          uint32_t x = a[i], y = b[j];
          both[k] = x;
          k += x == y;
          i += x <= y;
          j += y <= x;
        }
        both.resize(k);
      }
      for (uint32_t span : both) {
        bool all = true;
        for (size_t k = 2; k < cur.size() && all; ++k) {
          cur[k].seek(span);
          if (cur[k].done()) return;
          all = cur[k].value() == span;
        }
        if (all && !eachInSpan(span)) return;
      }
      if (cur.size() > 1 && cur[1].done()) return;
    }
    return;
  }
  forEachNameHolding(t, word, 1001, fn);
}

namespace {
// text.find(word, from), sixteen places at a time where SSE2 is there: a place is looked at only
// when the word's first and last bytes both fit, where find() stops at every first byte.
size_t findWord(std::string_view text, std::string_view word, size_t from) {
#ifdef __SSE2__
  const size_t k = word.size();
  if (k >= 2) {
    const __m128i first = _mm_set1_epi8(word[0]), last = _mm_set1_epi8(word[k - 1]);
    const char* s = text.data();
    for (; from + k - 1 + 16 <= text.size(); from += 16) {
      __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + from));
      __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + from + k - 1));
      auto mask = unsigned(
          _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi8(a, first), _mm_cmpeq_epi8(b, last))));
      for (; mask; mask &= mask - 1) {
        size_t at = from + size_t(std::countr_zero(mask));
        if (std::memcmp(s + at + 1, word.data() + 1, k - 2) == 0) return at;
      }
    }
  }
#endif
  return text.find(word, from);
}
}  // namespace

void forEachNameHolding(const EntryTable& t, const std::string& word, size_t most,
                        const std::function<bool(uint32_t)>& fn) {
  // One pass over the concatenated lower-cased names; a hit that runs across two names is none.
  if (word.empty()) return;
  std::string_view all = t.lowerArena();
  size_t collected = 0, from = 0;
  uint32_t next = 0;  // entries below this one are done
  while (collected < most) {
    size_t at = findWord(all, word, from);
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
  auto consider = [&](uint32_t id) {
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
  };
  // Without a name index every entry is a candidate of a one-word query, and only names that
  // hold the word can score: the pass over the names finds exactly those, in the same order.
  if (!s.names && ws.size() == 1) forEachNameHolding(t, ws[0], SIZE_MAX, consider);
  else forEachCandidate(s, ws[0], consider);
  // Only the first `limit` in the order a stable sort by score and name gives: candidates come
  // in ascending entry order, so the entry number breaks the remaining ties the same way.
  size_t n = std::min(matches.size(), size_t(limit));
  std::partial_sort(matches.begin(), matches.begin() + ptrdiff_t(n), matches.end(),
                    [&](const Match& a, const Match& b) {
                      if (a.score != b.score) return a.score < b.score;
                      int c = t.name(a.id).compare(t.name(b.id));
                      return c != 0 ? c < 0 : a.id < b.id;
                    });
  out.reserve(n);
  for (size_t k = 0; k < n; ++k) out.push_back(t.entry(matches[k].id));
  return out;
}

}  // namespace tulvo::fileindex_detail
