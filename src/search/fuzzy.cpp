#include "search/fuzzy.hpp"

#include <algorithm>
#include <array>
#include <cstring>

#include "core/textcase.hpp"
#include "core/utf8.hpp"
#include "search/defaults.hpp"
#include "search/text.hpp"

namespace tulvo::search {

namespace {

// Letters, digits and the blank get a bit each, so the filter is exact for typical names;
// every other byte shares the remaining bits.
struct MaskTable {
  uint8_t bit[256];
  constexpr MaskTable() : bit{} {
    for (int c = 0; c < 256; ++c) {
      if (c >= 'a' && c <= 'z') bit[c] = uint8_t(c - 'a');
      else if (c >= 'A' && c <= 'Z') bit[c] = uint8_t(c - 'A');
      else if (c >= '0' && c <= '9') bit[c] = uint8_t(26 + c - '0');
      else if (c == ' ') bit[c] = 36;
      else bit[c] = uint8_t(37 + c % 27);
    }
  }
};
constexpr MaskTable kMask;  // built at compile time: usable during static initialisation
constexpr uint8_t kPosSlots = 37;  // letters, digits, blank

bool isWordBreak(char32_t c) { return c == ' ' || c == '-' || c == '.' || c == '_'; }

}  // namespace

uint64_t byteMask(std::string_view s) {
  uint64_t m = 0;
  for (unsigned char c : s) m |= uint64_t(1) << kMask.bit[c];
  return m;
}

uint64_t pairMask(std::string_view s) {
  uint64_t m = 0;
  for (size_t i = 1; i < s.size(); ++i)
    m |= uint64_t(1) << ((kMask.bit[uint8_t(s[i - 1])] * 37u + kMask.bit[uint8_t(s[i])]) & 63u);
  return m;
}

std::shared_ptr<const Catalogue> Catalogue::build(std::vector<Item> items) {
  auto c = std::make_shared<Catalogue>();
  std::vector<uint32_t> order(items.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](uint32_t a, uint32_t b) { return items[a].name < items[b].name; });
  std::vector<std::pair<size_t, size_t>> spans;
  for (uint32_t i : order) {
    std::string low = lowerKeepingInvalid(items[i].name);
    spans.emplace_back(c->text.size(), low.size());
    c->text += low;
  }
  for (size_t k = 0; k < order.size(); ++k) {
    std::string_view low(c->text.data() + spans[k].first, spans[k].second);
    bool ascii = true;
    for (char ch : low) ascii &= uint8_t(ch) < 0x80;
    int32_t base = -1;
    uint64_t starts = 0;
    if (ascii && low.size() <= 64) {
      base = int32_t(c->positions.size());
      c->positions.resize(c->positions.size() + kPosSlots, 0);
      for (size_t j = 0; j < low.size(); ++j) {
        uint8_t b = kMask.bit[uint8_t(low[j])];
        if (b < kPosSlots) c->positions[size_t(base) + b] |= uint64_t(1) << j;
        if (j == 0 || isWordBreak(char32_t(uint8_t(low[j - 1])))) starts |= uint64_t(1) << j;
      }
    }
    c->byName.push_back({order[k], byteMask(low), pairMask(low), low, ascii, base, starts});
    if (!low.empty()) c->byFirstByte[uint8_t(low[0])].push_back(uint32_t(k));
  }
  c->items = std::move(items);
  return c;
}

namespace {

template <class Seq>
bool fuzzyCore(const Seq& Q, const Seq& U) {
  size_t i = 0;
  long last = -1;
  for (size_t j = 0; j < U.size() && i < Q.size(); ++j) {
    if (U[j] != Q[i]) continue;
    bool wordStart = j == 0 || isWordBreak(char32_t(U[j - 1]));
    if (last == -1 || wordStart || long(j) - last <= 4) {
      last = long(j);
      ++i;
    }
  }
  return i == Q.size();
}

// The same walk over bytes.
bool fuzzyCoreBytes(std::string_view Q, std::string_view U) {
  const size_t qn = Q.size(), un = U.size();
  size_t i = 0;
  long last = -1;
  char want = Q[0];
  for (size_t j = 0; j < un; ++j) {
    if (U[j] != want) continue;
    if (last == -1 || j == 0 || isWordBreak(char32_t(uint8_t(U[j - 1]))) || long(j) - last <= 4) {
      last = long(j);
      if (++i == qn) return true;
      want = Q[i];
    }
  }
  return false;
}

// The greedy walk on position bitsets: the next accepted byte is the lowest occurrence after the
// last one that starts a word or lies within 4 of it. Answers -1 when a byte has no bitset.
int fuzzyBits(std::string_view q, const uint64_t* pos, uint64_t wordStarts) {
  int last = -1;
  for (unsigned char c : q) {
    uint8_t b = kMask.bit[c];
    if (b >= kPosSlots) return -1;
    uint64_t m = pos[b];
    if (last >= 0) {
      if (last >= 63) return 0;
      m &= ~((uint64_t(2) << last) - 1);  // after the last accepted position
      m &= wordStarts | (uint64_t(0xF) << (last + 1));
    }
    if (!m) return 0;
    last = __builtin_ctzll(m);
  }
  return 1;
}

bool isAscii(std::string_view s) {
  for (char c : s)
    if (uint8_t(c) >= 0x80) return false;
  return true;
}

}  // namespace

bool fuzzyMatch(std::string_view q, std::string_view t) {
  if (q.size() < 2) return false;
  std::string lq = lowerKeepingInvalid(q), lt = lowerKeepingInvalid(t);
  if (isAscii(lq) && isAscii(lt)) return fuzzyCoreBytes(lq, lt);
  return fuzzyCore(utf8::toCodePoints(lq), utf8::toCodePoints(lt));
}

namespace {

// fuzzyMatch for texts already lower-cased (the catalogue's and the query's).
bool fuzzyMatchLowered(std::string_view q, std::string_view t, bool qAscii) {
  if (q.size() < 2) return false;
  if (qAscii && isAscii(t)) return fuzzyCoreBytes(q, t);
  return fuzzyCore(utf8::toCodePoints(lowerKeepingInvalid(q)),
                   utf8::toCodePoints(lowerKeepingInvalid(t)));
}

// The system commands in each language, lower-cased, with their English texts: a query in English
// finds them in every language.
struct SystemCommandIndex {
  std::vector<Item> items;
  std::vector<std::string> names, descs, englishNames, englishDescs;
};

const SystemCommandIndex& systemIndex(i18n::Lang lang) {
  static const auto indexes = [] {
    std::array<SystemCommandIndex, i18n::kLangCount> all;
    const auto& english = getSystemCommands(i18n::Lang::en);
    for (int l = 0; l < i18n::kLangCount; ++l) {
      SystemCommandIndex& s = all[size_t(l)];
      s.items = getSystemCommands(i18n::Lang(l));
      for (size_t i = 0; i < s.items.size(); ++i) {
        s.names.push_back(lowerKeepingInvalid(s.items[i].name));
        s.descs.push_back(lowerKeepingInvalid(s.items[i].desc));
        s.englishNames.push_back(lowerKeepingInvalid(english[i].name));
        s.englishDescs.push_back(lowerKeepingInvalid(english[i].desc));
      }
    }
    return all;
  }();
  return indexes[size_t(lang)];
}

}  // namespace

std::vector<Item> fuzzySearch(const Catalogue& cat, std::string_view query, size_t limit,
                              const IconFn& icon) {
  const std::string q = lowerKeepingInvalid(query);
  const uint64_t qm = byteMask(q);
  const uint64_t qp = pairMask(q);
  const bool qAscii = isAscii(q);
  // Walking the catalogue in stored-name order fills each grade's bucket already sorted; once the
  // better grades hold `limit` items, the costlier tests of the worse grades are skipped.
  std::vector<const Item*> bucket[4];
  for (auto& b : bucket) b.reserve(limit);
  // Grade g can still contribute while its own bucket and the better ones leave room.
  bool open2 = limit > 0, open3 = limit > 0 && q.size() >= 2;
  auto reopen = [&] {
    size_t n0 = bucket[0].size(), n1 = bucket[1].size(), n2 = bucket[2].size();
    open2 = n0 + n1 < limit && n2 < limit;
    open3 = q.size() >= 2 && n0 + n1 + n2 < limit && bucket[3].size() < limit;
  };
  auto fuzzyEntry = [&](const Catalogue::Entry& e) {
    if (qAscii && e.posBase >= 0) {
      int r = fuzzyBits(q, &cat.positions[size_t(e.posBase)], e.wordStarts);
      if (r >= 0) return r == 1;
    }
    return qAscii && e.ascii ? fuzzyCoreBytes(q, e.lowered)
                             : fuzzyMatchLowered(q, e.lowered, qAscii);
  };
  auto consider = [&](const Catalogue::Entry& e) {
    std::string_view name = e.lowered;
    int grade = -1;
    if (name.size() >= q.size() && name[0] == q[0] && name.compare(0, q.size(), q) == 0) {
      grade = name.size() == q.size() ? 0 : 1;
    } else {
      if (!open2 && !open3) return;
      // Adjacent byte pairs of q must all occur for q to occur (a cheap filter before find).
      if ((e.pairs & qp) == qp && name.find(q) != std::string_view::npos) grade = open2 ? 2 : -1;
      else if (open3 && fuzzyEntry(e)) grade = 3;
    }
    if (grade < 0 || bucket[grade].size() >= limit) return;
    bucket[grade].push_back(&cat.items[e.index]);
    reopen();
  };
  if (limit > 0 && !q.empty()) {
    size_t k = 0;
    const Catalogue::Entry* entries = cat.byName.data();
    const size_t n = cat.byName.size();
    for (; k < n && (open2 || open3); ++k)
      if ((entries[k].mask & qm) == qm) consider(entries[k]);  // else a byte of q is missing
    // Only name prefixes can still be taken: visit just the names that start with q's first byte.
    const auto& rest = cat.byFirstByte[uint8_t(q[0])];
    for (auto it = std::lower_bound(rest.begin(), rest.end(), uint32_t(k)); it != rest.end(); ++it)
      if ((entries[*it].mask & qm) == qm) consider(entries[*it]);
  }
  // The system commands join their grade in name order.
  const auto& sys = systemIndex(i18n::currentLang());
  auto has = [&q](const std::string& text) { return text.find(q) != std::string::npos; };
  for (size_t i = 0; i < sys.items.size(); ++i) {
    int grade = has(sys.names[i]) || has(sys.englishNames[i])   ? 1
                : has(sys.descs[i]) || has(sys.englishDescs[i]) ? 2
                                                                : -1;
    if (grade < 0) continue;
    auto& b = bucket[grade];
    auto at = std::upper_bound(b.begin(), b.end(), &sys.items[i],
                               [](const Item* a, const Item* x) { return a->name < x->name; });
    b.insert(at, &sys.items[i]);
  }
  std::vector<Item> out;
  out.reserve(limit);
  for (const auto& b : bucket)
    for (const Item* it : b) {
      if (out.size() >= limit) break;
      out.push_back(*it);
      Item& x = out.back();
      if (icon && x.category == "app" && !x.path.empty()) x.iconData = icon(x.path);
      showApplicationDesc(x);
    }
  return out;
}

bool addHistoryEntry(std::vector<std::string>& history, const std::string& query) {
  if (query.size() < 2) return false;
  std::vector<std::string> next{query};
  for (const auto& h : history) {
    if (next.size() >= 10) break;
    if (h != query) next.push_back(h);
  }
  history = std::move(next);
  return true;
}

bool addBlacklistEntry(std::vector<std::string>& blacklist, const std::string& path) {
  if (std::find(blacklist.begin(), blacklist.end(), path) != blacklist.end()) return false;
  blacklist.push_back(path);
  return true;
}

}  // namespace tulvo::search
