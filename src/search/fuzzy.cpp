#include "search/fuzzy.hpp"

#include <algorithm>

#include "core/utf8.hpp"
#include "search/defaults.hpp"
#include "search/text.hpp"

namespace tulvo::search {

uint64_t byteMask(std::string_view s) {
  uint64_t m = 0;
  for (unsigned char c : s) m |= uint64_t(1) << (c & 63);
  return m;
}

std::shared_ptr<const Catalogue> Catalogue::build(std::vector<Item> items) {
  auto c = std::make_shared<Catalogue>();
  c->lowered.reserve(items.size());
  c->byteMasks.reserve(items.size());
  for (const auto& it : items) {
    c->lowered.push_back(lowerUnicode(it.name));
    c->byteMasks.push_back(byteMask(c->lowered.back()));
  }
  c->items = std::move(items);
  return c;
}

namespace {

bool isWordBreak(char32_t c) { return c == ' ' || c == '-' || c == '.' || c == '_'; }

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

bool isAscii(std::string_view s) {
  for (char c : s)
    if (uint8_t(c) >= 0x80) return false;
  return true;
}

}  // namespace

bool fuzzyMatch(std::string_view q, std::string_view t) {
  if (q.size() < 2) return false;
  std::string lq = lowerUnicode(q), lt = lowerUnicode(t);
  if (isAscii(lq) && isAscii(lt)) return fuzzyCore(std::string_view(lq), std::string_view(lt));
  return fuzzyCore(utf8::toCodePoints(lq), utf8::toCodePoints(lt));
}

namespace {

// fuzzyMatch for texts already lower-cased (the catalogue's and the query's).
bool fuzzyMatchLowered(std::string_view q, std::string_view t, bool qAscii) {
  if (q.size() < 2) return false;
  if (qAscii && isAscii(t)) return fuzzyCore(q, t);
  return fuzzyCore(utf8::toCodePoints(lowerUnicode(q)), utf8::toCodePoints(lowerUnicode(t)));
}

struct SystemCommandIndex {
  std::vector<Item> items;
  std::vector<std::string> names, descs;
};

const SystemCommandIndex& systemIndex() {
  static const SystemCommandIndex idx = [] {
    SystemCommandIndex s;
    s.items = getSystemCommands();
    for (const auto& it : s.items) {
      s.names.push_back(lowerUnicode(it.name));
      s.descs.push_back(lowerUnicode(it.desc));
    }
    return s;
  }();
  return idx;
}

struct Candidate {
  int grade;
  const Item* item;
};

}  // namespace

std::vector<Item> fuzzySearch(const Catalogue& cat, std::string_view query, size_t limit,
                              const IconFn& icon) {
  const std::string q = lowerUnicode(query);
  const uint64_t qm = byteMask(q);
  const bool qAscii = isAscii(q);
  std::vector<Candidate> cands;
  const size_t n = cat.items.size();
  for (size_t i = 0; i < n; ++i) {
    if ((cat.byteMasks[i] & qm) != qm) continue;  // some byte of q is missing: no grade fits
    std::string_view name = cat.lowered[i];
    int grade;
    if (name.size() >= q.size() && name.compare(0, q.size(), q) == 0) grade = name.size() == q.size() ? 0 : 1;
    else if (name.find(q) != std::string_view::npos) grade = 2;
    else if (fuzzyMatchLowered(q, name, qAscii)) grade = 3;
    else continue;
    cands.push_back({grade, &cat.items[i]});
  }
  const auto& sys = systemIndex();
  for (size_t i = 0; i < sys.items.size(); ++i) {
    if (sys.names[i].find(q) != std::string::npos) cands.push_back({1, &sys.items[i]});
    else if (sys.descs[i].find(q) != std::string::npos) cands.push_back({2, &sys.items[i]});
  }
  auto less = [](const Candidate& a, const Candidate& b) {
    if (a.grade != b.grade) return a.grade < b.grade;
    return a.item->name < b.item->name;
  };
  size_t take = std::min(limit, cands.size());
  std::partial_sort(cands.begin(), cands.begin() + long(take), cands.end(), less);
  std::vector<Item> out;
  out.reserve(take);
  for (size_t i = 0; i < take; ++i) {
    out.push_back(*cands[i].item);
    Item& it = out.back();
    if (icon && it.category == "app" && !it.path.empty()) it.iconData = icon(it.path);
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
