/*
 * Scores short documents against a query by the 3-character pieces they share, with a bonus for a
 * literal case-insensitive match. Text is lower-cased and reduced to letters, digits and spaces,
 * then cut into counted grams; documents and queries go through the same two steps, so their grams
 * can be compared. Adding a document writes its grams into posting lists keyed by gram, and a
 * search reads those lists under a shared lock while changes take the lock exclusively.
 */
#include "personal/ngram.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "core/textcase.hpp"
#include "core/utf8.hpp"

namespace tulvo::personal {

namespace {

// For pure ASCII one byte is one code point, which lets the callers index bytes directly and skip
// decoding.
bool isAscii(std::string_view s) {
  for (unsigned char c : s)
    if (c >= 0x80) return false;
  return true;
}

// Outside ASCII a letter is what ICU calls alphabetic, and a digit must be of the decimal kind;
// punctuation, tabs and newlines are refused and end up as spaces.
bool keepChar(char32_t c) {
  if (c == U' ') return true;
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
  return u_isalpha(UChar32(c)) || u_charType(UChar32(c)) == U_DECIMAL_DIGIT_NUMBER;
}

// Byte offsets of every code point of s, plus s.size() at the end.
std::vector<size_t> codePointOffsets(std::string_view s) {
  // "é1" gives {0, 2, 3}: code point k spans off[k] to off[k + 1], and the closing entry lets a
  // window that ends at the end of the text be cut the same way.
  std::vector<size_t> off;
  off.reserve(s.size() + 1);
  size_t i = 0;
  while (i < s.size()) {
    off.push_back(i);
    utf8::decode(s, i);
  }
  off.push_back(s.size());
  return off;
}

}  // namespace

std::string normalizeText(std::string_view text) {
  std::string low = lowerReplacingInvalid(text);
  if (isAscii(low)) {
    for (char& c : low)
      if (!keepChar(char32_t(c))) c = ' ';
    return low;
  }
  // Kept characters are copied as their original bytes, while a refused one of several bytes
  // shrinks to a single space, so the byte length may fall but the number of code points does not.
  // "Hi, Bob" becomes "hi  bob" with two spaces.
  std::string out;
  out.reserve(low.size());
  size_t i = 0;
  while (i < low.size()) {
    size_t start = i;
    char32_t c = utf8::decode(low, i);
    if (keepChar(c)) out.append(low, start, i - start);
    else out += ' ';
  }
  return out;
}

std::map<std::string, int> extractTrigrams(std::string_view normalized) {
  std::map<std::string, int> grams;
  if (isAscii(normalized)) {
    size_t n = normalized.size();
    if (n == 2) grams[std::string(normalized)] = 1;
    // "hello" gives hel, ell and llo. The bound is written i + 3 <= n because n - 3 would wrap
    // round for an unsigned n below 3.
    for (size_t i = 0; n >= 3 && i + 3 <= n; ++i) ++grams[std::string(normalized.substr(i, 3))];
    return grams;
  }
  auto off = codePointOffsets(normalized);
  size_t n = off.size() - 1;
  if (n == 2) grams[std::string(normalized)] = 1;
  for (size_t i = 0; n >= 3 && i + 3 <= n; ++i)
    ++grams[std::string(normalized.substr(off[i], off[i + 3] - off[i]))];
  return grams;
}

// Works out the document's grams again from its stored text, which finds the lists that add()
// filled, because both use the same normalisation. The caller holds mu_ exclusively.
void TrigramIndex::removeLocked(const std::string& id) {
  auto it = byId_.find(id);
  if (it == byId_.end()) return;
  uint32_t slot = it->second;
  for (const auto& [gram, count] : extractTrigrams(normalizeText(docs_[slot].text))) {
    (void)count;
    auto p = index_.find(gram);
    if (p == index_.end()) continue;
    auto& list = p->second;
    for (size_t i = 0; i < list.size(); ++i) {
      if (list[i].doc == slot) {
        // The order within a posting list carries no meaning, so the last posting fills the gap
        // instead of shifting the rest. A document has one posting per gram, hence the break.
        list[i] = list.back();
        list.pop_back();
        break;
      }
    }
    if (list.empty()) index_.erase(p);
  }
  // The slot stays in docs_ with live false, so the slot numbers held by other postings remain
  // right; add() takes it again from freeSlots_.
  docs_[slot] = Doc{};
  freeSlots_.push_back(slot);
  byId_.erase(it);
}

void TrigramIndex::add(const std::string& id, const std::string& text,
                       const std::string& category) {
  // The text work happens before the lock; only the map updates are exclusive.
  auto grams = extractTrigrams(normalizeText(text));
  std::string lower = lowerReplacingInvalid(text);
  std::unique_lock lk(mu_);
  // Removing the old document first frees its slot, which the next lines then reuse, and keeps
  // postings of the old text from counting towards the new one.
  removeLocked(id);
  uint32_t slot;
  if (!freeSlots_.empty()) {
    slot = freeSlots_.back();
    freeSlots_.pop_back();
  } else {
    slot = uint32_t(docs_.size());
    docs_.emplace_back();
  }
  docs_[slot] = Doc{id, text, std::move(lower), category, true};
  byId_[id] = slot;
  for (const auto& [gram, count] : grams) index_[gram].push_back({slot, uint32_t(count)});
}

void TrigramIndex::remove(const std::string& id) {
  std::unique_lock lk(mu_);
  removeLocked(id);
}

size_t TrigramIndex::size() const {
  std::shared_lock lk(mu_);
  return byId_.size();
}

std::vector<SearchResult> TrigramIndex::search(std::string_view query, int limit) const {
  std::string normQuery = normalizeText(query);
  auto qgrams = extractTrigrams(normQuery);
  // A query of fewer than two code points has no grams and finds nothing.
  if (qgrams.empty()) return {};
  std::string rawLower = lowerReplacingInvalid(query);

  std::shared_lock lk(mu_);
  std::vector<double> score(docs_.size(), 0.0);
  std::vector<uint32_t> gramHits(docs_.size(), 0);
  for (const auto& [gram, qcount] : qgrams) {
    auto p = index_.find(gram);
    if (p == index_.end()) continue;
    const auto& list = p->second;
    // Rare grams weigh more: a gram held by 1 document adds 1/2 × 10 = 5 per shared occurrence,
    // one held by 99 adds 0.1.
    double weight = 1.0 / double(list.size() + 1);
    for (const auto& post : list) {
      score[post.doc] += weight * double(std::min<uint32_t>(uint32_t(qcount), post.count)) * 10.0;
      ++gramHits[post.doc];
    }
  }
  // The normalised text maps each code point of the lower-cased text on its own, so a document
  // whose lower-cased text contains the lower-cased query holds every 3-gram of the normalised
  // query. With three or more query characters only documents holding all grams can take the
  // substring bonus; a two-character query has just its whole-text gram, so every document is
  // looked at.
  bool allDocs = utf8::length(normQuery) < 3;
  for (uint32_t d = 0; d < docs_.size(); ++d) {
    const Doc& doc = docs_[d];
    if (!doc.live || rawLower.size() > doc.lower.size()) continue;
    // Each distinct query gram adds one hit per document at most, so equality means that all of
    // them were found.
    if (!allDocs && gramHits[d] != qgrams.size()) continue;
    if (std::string_view(doc.lower).find(rawLower) != std::string_view::npos) {
      score[d] += 50;
      // A two-character query can match inside a longer document without sharing a gram: "ab" is
      // in "cabin", whose grams are cab, abi and bin. The hit count is raised so that the final
      // filter lets it through.
      gramHits[d] = std::max<uint32_t>(gramHits[d], 1);
    }
  }
  // Longer queries ask for more: up to 3 distinct grams need a score of 1, while 10 need 3.
  double threshold = std::max(1.0, 0.3 * double(qgrams.size()));
  std::vector<SearchResult> out;
  for (uint32_t d = 0; d < docs_.size(); ++d)
    if (gramHits[d] && docs_[d].live && score[d] >= threshold)
      out.push_back({docs_[d].id, score[d], docs_[d].category});
  // The results are copies, so sorting and cutting need no lock. Equal scores come out in no fixed
  // order.
  lk.unlock();
  std::sort(out.begin(), out.end(),
            [](const SearchResult& a, const SearchResult& b) { return a.score > b.score; });
  if (limit < 0) limit = 0;
  if (size_t(limit) < out.size()) out.resize(size_t(limit));
  return out;
}

std::vector<SearchResult> TrigramIndex::searchByCategory(std::string_view query,
                                                         const std::string& category,
                                                         int limit) const {
  std::vector<SearchResult> out;
  if (limit <= 0) return out;
  // Tripling is skipped above 2^28, where it could soon overflow an int. Matches of the category
  // ranked beyond the fetched hits are not seen, so fewer than `limit` may come back.
  for (auto& r : search(query, limit > (1 << 28) ? limit : 3 * limit)) {
    if (r.category != category) continue;
    out.push_back(std::move(r));
    if (out.size() >= size_t(limit)) break;
  }
  return out;
}

}  // namespace tulvo::personal
