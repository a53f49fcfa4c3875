#include "files/name_index.hpp"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <thread>

#include "core/utf8.hpp"

namespace tulvo::fileindex_detail {

namespace {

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

// A run of entries and, once indexed, its own lists: distinct keys ascending, and for the
// k-th key its ascending entry numbers, coded in bytes[offs[k], offs[k + 1]).
struct NameIndexBuilder::Run {
  uint32_t base = 0, count = 0;
  const EntryTable* table = nullptr;  // names read in place; else from the copy below
  std::string names;                  // lower-cased names, back to back
  std::vector<uint32_t> ends;         // where each one ends in `names`
  // Each key's list, as the final index codes it: its first number whole, then the deltas, as
  // varints (a third of the room four bytes a number take, until finish() joins the runs).
  std::vector<uint64_t> keys;
  std::vector<uint32_t> offs;  // where each key's list starts in `bytes`; one more: the end
  std::vector<uint32_t> lens, lasts;  // numbers in each list, and its last one
  std::vector<uint8_t> bytes;
  // While finish() joins the runs: `bytes` cut by its parts of the keys, each dropped once
  // joined; part j begins at byte pieceFrom[j] of `bytes`.
  std::vector<std::vector<uint8_t>> pieces;
  std::vector<uint32_t> pieceFrom;
  const uint8_t* list(size_t j, size_t slot) const {
    return pieces[j].data() + (offs[slot] - pieceFrom[j]);
  }
  // Cuts `bytes` into pieces by the parts of `all` (every run's keys, ascending) finish() joins.
  void cut(const std::vector<uint64_t>& all, size_t parts) {
    pieceFrom.resize(parts + 1);
    for (size_t j = 0; j <= parts; ++j) {
      // The last bound is the end; so is every bound when no name has a trigram.
      size_t at = all.size() * j / parts;
      size_t slot =
          at == all.size()
              ? keys.size()
              : size_t(std::lower_bound(keys.begin(), keys.end(), all[at]) - keys.begin());
      pieceFrom[j] = offs[slot];
    }
    pieces.resize(parts);
    for (size_t j = 0; j < parts; ++j)
      pieces[j].assign(bytes.begin() + pieceFrom[j], bytes.begin() + pieceFrom[j + 1]);
    std::vector<uint8_t>().swap(bytes);
  }

  std::string_view name(uint32_t i) const {
    if (table) return table->lowerName(base + i);
    uint32_t from = i ? ends[i - 1] : 0;
    return {names.data() + from, ends[i] - from};
  }

  // Calls fn(span, keys) for each name of the run, in order, with its distinct trigram keys.
  template <class F>
  void eachName(const F& fn) const {
    std::vector<char32_t> cps;
    std::vector<uint64_t> nameKeys;
    // The names lie back to back in entry order, in the table as in the copy.
    const char* at = count ? name(0).data() : nullptr;
    for (uint32_t i = 0; i < count; ++i) {
      size_t len = table ? table->lowerSize(base + i) : ends[i] - (i ? ends[i - 1] : 0);
      trigramsOf({at, len}, cps, nameKeys);
      at += len;
      fn((base + i) / NameIndex::kSpan, nameKeys);
    }
  }

  // Two passes over the names, the trigrams taken in each: the first sizes every key's coded
  // list, the second writes it in place. Nothing the size of the run's postings is held besides
  // the coded lists themselves (several runs are indexed at once while a walk runs).
  void index() {
    constexpr uint32_t kNoSpan = 0xFFFFFFFFu;
    KeyMap slotOf(1 << 12);  // key -> its slot + 1, slots in order of first sight
    std::vector<uint64_t> slotKeys;
    std::vector<uint32_t> last, counts, sizes;  // per slot: last span posted, spans, bytes
    eachName([&](uint32_t span, const std::vector<uint64_t>& nameKeys) {
      for (uint64_t k : nameKeys) {
        uint32_t& s = slotOf[k];
        if (s == 0) {
          slotKeys.push_back(k);
          last.push_back(kNoSpan);
          counts.push_back(0);
          sizes.push_back(0);
          s = uint32_t(slotKeys.size());
        }
        // A span is posted once however many of its names hold the key.
        uint32_t& l = last[s - 1];
        if (l == span) continue;
        sizes[s - 1] += uint32_t(varintBytes(span - (l == kNoSpan ? 0 : l)));
        ++counts[s - 1];
        l = span;
      }
    });
    const size_t nk = slotKeys.size();
    std::vector<uint32_t> order(nk), at(nk);
    for (uint32_t k = 0; k < nk; ++k) order[k] = k;
    std::sort(order.begin(), order.end(),
              [&](uint32_t a, uint32_t b) { return slotKeys[a] < slotKeys[b]; });
    keys.resize(nk);
    offs.resize(nk + 1);
    lens.resize(nk);
    lasts.resize(nk);
    for (uint32_t r = 0; r < nk; ++r) {
      uint32_t slot = order[r];
      keys[r] = slotKeys[slot];
      offs[r + 1] = offs[r] + sizes[slot];
      lens[r] = counts[slot];
      lasts[r] = last[slot];
      at[slot] = offs[r];
      last[slot] = kNoSpan;
    }
    bytes.resize(offs[nk]);
    eachName([&](uint32_t span, const std::vector<uint64_t>& nameKeys) {
      for (uint64_t k : nameKeys) {
        uint32_t s = *slotOf.find(k) - 1;
        uint32_t& l = last[s];
        if (l == span) continue;
        at[s] += uint32_t(putVarint(bytes.data() + at[s], span - (l == kNoSpan ? 0 : l)));
        l = span;
      }
    });
    // Swapped out: assigning an empty string or list keeps the old capacity.
    std::string().swap(names);
    std::vector<uint32_t>().swap(ends);
  }
};

NameIndexBuilder::NameIndexBuilder(size_t threads) : threads_(std::max<size_t>(threads, 1)) {}

NameIndexBuilder::~NameIndexBuilder() {
  {
    std::lock_guard lk(mu_);
    finishing_ = true;
  }
  more_.notify_all();
  for (auto& w : workers_) w.join();
}

void NameIndexBuilder::add(const EntryTable& t, uint32_t to, bool copy) {
  if (to <= next_) return;
  auto run = std::make_unique<Run>();
  run->base = next_;
  run->count = to - next_;
  next_ = to;
  if (copy) {
    std::string_view all = t.lowerArena();
    size_t from = size_t(t.lowerName(run->base).data() - all.data());
    std::string_view last = t.lowerName(to - 1);
    run->names.assign(all.data() + from, last.data() + last.size());
    run->ends.resize(run->count);
    for (uint32_t i = 0; i < run->count; ++i) {
      std::string_view n = t.lowerName(run->base + i);
      run->ends[i] = uint32_t(size_t(n.data() + n.size() - all.data()) - from);
    }
  } else {
    run->table = &t;
  }
  std::unique_lock lk(mu_);
  runs_.push_back(std::move(run));
  if (workers_.size() + 1 < threads_ && workers_.size() < runs_.size() - pending_) {
    try {
      workers_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
      threads_ = workers_.size() + 1;  // fewer workers; finish() indexes what is left
    }
  }
  more_.notify_one();
  // Runs waiting for a worker hold copies of their names: when the workers fall behind (a busy
  // machine), the caller indexes the oldest itself rather than let the copies pile up.
  while (runs_.size() - pending_ > std::max<size_t>(threads_ - 1, 1)) {
    Run* r = runs_[pending_++].get();
    lk.unlock();
    r->index();
    lk.lock();
  }
}

void NameIndexBuilder::work() {
  std::unique_lock lk(mu_);
  while (true) {
    more_.wait(lk, [&] { return pending_ < runs_.size() || finishing_; });
    if (pending_ >= runs_.size()) return;
    Run* r = runs_[pending_++].get();
    lk.unlock();
    r->index();
    lk.lock();
  }
}

void NameIndexBuilder::indexAll() {
  {
    std::unique_lock lk(mu_);
    finishing_ = true;
    more_.notify_all();
    while (pending_ < runs_.size()) {
      Run* r = runs_[pending_++].get();
      lk.unlock();
      r->index();
      lk.lock();
    }
  }
  for (auto& w : workers_) w.join();
  workers_.clear();
}

NameIndex NameIndexBuilder::finish() {
  indexAll();

  NameIndex ix;
  for (const auto& r : runs_) ix.keys_.insert(ix.keys_.end(), r->keys.begin(), r->keys.end());
  std::sort(ix.keys_.begin(), ix.keys_.end());
  ix.keys_.erase(std::unique(ix.keys_.begin(), ix.keys_.end()), ix.keys_.end());
  const size_t nk = ix.keys_.size();
  // Many parts, joined a few at a time: each run's bytes are cut by parts, and a part's pieces
  // are dropped as soon as it is joined, so the runs' lists and the index's are not held whole
  // at once.
  const size_t wave = std::clamp<size_t>(threads_, 1, 8);
  const size_t parts = nk < 256 ? 1 : std::min<size_t>(8 * wave, nk / 32);
  auto keyFrom = [&](size_t j) { return nk * j / parts; };
  for (const auto& r : runs_) r->cut(ix.keys_, parts);
  // Calls fn(k, run, slot) for each run's list of each key of part j, keys ascending, runs in
  // order.
  auto eachList = [&](size_t j, const auto& fn) {
    if (keyFrom(j) >= keyFrom(j + 1)) return;
    std::vector<size_t> cur(runs_.size());
    for (size_t c = 0; c < runs_.size(); ++c) {
      const auto& keys = runs_[c]->keys;
      cur[c] =
          size_t(std::lower_bound(keys.begin(), keys.end(), ix.keys_[keyFrom(j)]) - keys.begin());
    }
    for (size_t k = keyFrom(j); k < keyFrom(j + 1); ++k) {
      for (size_t c = 0; c < runs_.size(); ++c) {
        const Run& r = *runs_[c];
        if (cur[c] >= r.keys.size() || r.keys[cur[c]] != ix.keys_[k]) continue;
        fn(k, r, cur[c]);
        ++cur[c];
      }
    }
  };

  // Each list delta-coded, by ranges of keys: sizes first, then every range written in place.
  std::vector<uint64_t> byteOff(nk + 1), skipOff(nk + 1);
  std::vector<uint32_t> counts(nk);
  auto size = [&](size_t j) {
    size_t last = ~size_t(0);
    uint32_t prev = 0;
    eachList(j, [&](size_t k, const Run& r, size_t slot) {
      bool joined = k == last;
      if (!joined) {
        last = k;
        prev = 0;
      }
      // Within a run the deltas stay as they are; only the first number is coded anew, and
      // dropped when a span the run cut in two was posted by the run before.
      const uint8_t* p = r.list(j, slot);
      const uint8_t* q = p;
      uint32_t first = getVarint(q);
      bool dup = joined && first == prev;
      byteOff[k + 1] +=
          (dup ? 0 : varintBytes(first - prev)) + (r.offs[slot + 1] - r.offs[slot]) - (q - p);
      counts[k] += r.lens[slot] - (dup ? 1 : 0);
      prev = r.lasts[slot];
    });
    for (size_t k = keyFrom(j); k < keyFrom(j + 1); ++k)
      skipOff[k + 1] = counts[k] ? (counts[k] - 1) / NameIndex::kBlock : 0;
  };
  parallel(std::min(wave, parts), [&](size_t w) {
    for (size_t j = w; j < parts; j += wave) size(j);
  });
  for (size_t k = 0; k < nk; ++k) {
    byteOff[k + 1] += byteOff[k];
    skipOff[k + 1] += skipOff[k];
  }
  ix.bytes_.resizeUninitialized(byteOff[nk] + 4);
  std::memset(ix.bytes_.data() + byteOff[nk], 0, 4);  // slack: a varint is never read past the end
  ix.skips_.resize(skipOff[nk]);
  ix.heads_.resize(nk);
  auto join = [&](size_t j) {
    size_t last = ~size_t(0);
    uint32_t prev = 0, x = 0;
    uint8_t* out = nullptr;
    NameIndex::Skip* skip = nullptr;
    uint64_t off = 0;
    eachList(j, [&](size_t k, const Run& r, size_t slot) {
      if (k != last) {
        last = k;
        NameIndex::Head& h = ix.heads_[k];
        h.off = off = byteOff[k];
        h.count = counts[k];
        h.skip = uint32_t(skipOff[k]);
        out = ix.bytes_.data() + h.off;
        skip = ix.skips_.data() + h.skip;
        prev = 0;
        x = 0;
      }
      const uint8_t* p = r.list(j, slot);
      uint32_t v = 0;
      for (uint32_t y = 0; y < r.lens[slot]; ++y) {
        v = y ? v + getVarint(p) : getVarint(p);
        if (x && v == prev) continue;  // posted by the run before
        out += putVarint(out, v - prev);
        if (x && x % NameIndex::kBlock == 0)
          *skip++ = {v, uint32_t(uint64_t(out - ix.bytes_.data()) - off)};
        prev = v;
        ++x;
      }
    });
  };
  for (size_t from = 0; from < parts; from += wave) {
    const size_t n = std::min(wave, parts - from);
    parallel(n, [&](size_t i) { join(from + i); });
    for (const auto& r : runs_)
      for (size_t j = from; j < from + n; ++j) std::vector<uint8_t>().swap(r->pieces[j]);
  }
  runs_.clear();
  pending_ = 0;
  return ix;
}

NameIndex NameIndex::build(const EntryTable& t, size_t threads) {
  const size_t n = t.size();
  // Parts in entry order, a few per thread so the threads finish close together.
  const size_t parts = n < 20000 ? 1 : std::clamp<size_t>(threads, 1, 8) * 2;
  NameIndexBuilder b(threads);
  for (size_t j = 1; j <= parts; ++j) b.add(t, uint32_t(n * j / parts), false);
  return b.finish();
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

void NameIndex::Cursor::takeUpTo(uint32_t last, std::vector<uint32_t>& out, size_t most) {
  for (size_t n = 0; n < most && !done() && value_ <= last; ++n) {
    out.push_back(value_);
    next();
  }
}

void NameIndex::Cursor::seek(uint32_t id) {
  if (done() || value_ >= id) return;
  // Blocks whose first number is not above `id`: jump to the last of them, found by galloping
  // from the current block, then step through it.
  uint32_t blocks = (list_.count - 1) / kBlock;  // skip entries
  uint32_t b = index_ / kBlock;  // current block; skip b - 1 describes it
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

}  // namespace tulvo::fileindex_detail
