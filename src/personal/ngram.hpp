#pragma once
// A small in-memory full-text index over short documents (the clipboard history). Documents score
// by the character trigrams they share with the query, each weighted by how rare it is, plus a
// fixed bonus when the query occurs in the document as a case-insensitive substring.
#include <cstdint>
#include <map>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace tulvo::personal {

struct SearchResult {
  std::string id;
  double score = 0;
  std::string category;
};

/// Lower-cases, then turns every code point that is not a letter, a decimal digit or U+0020 into
/// U+0020. The result has as many code points as the lower-cased text.
std::string normalizeText(std::string_view text);
/// Grams of a normalised text: every 3-code-point window (with counts); a 2-code-point text is
/// its own single gram; shorter texts have none.
std::map<std::string, int> extractTrigrams(std::string_view normalized);

class TrigramIndex {
 public:
  /// Indexes a document, replacing any document with the same ID.
  void add(const std::string& id, const std::string& text, const std::string& category);
  /// Removes a document; unknown IDs are ignored.
  void remove(const std::string& id);
  /// Best matches first, at most `limit`.
  std::vector<SearchResult> search(std::string_view query, int limit) const;
  /// As Search over the best 3 × limit hits, keeping those of this exact category.
  std::vector<SearchResult> searchByCategory(std::string_view query, const std::string& category,
                                             int limit) const;
  size_t size() const;

 private:
  // Documents live in numbered slots so posting lists hold small integers instead of IDs.
  struct Doc {
    std::string id;
    std::string text;   // as passed to Add
    std::string lower;  // lowerReplacingInvalid(text), kept for the substring pass
    std::string category;
    bool live = false;
  };
  struct Posting {
    uint32_t doc;
    uint32_t count;
  };
  void removeLocked(const std::string& id);

  mutable std::shared_mutex mu_;
  std::unordered_map<std::string, std::vector<Posting>> index_;
  std::unordered_map<std::string, uint32_t> byId_;
  std::vector<Doc> docs_;
  std::vector<uint32_t> freeSlots_;
};

}  // namespace tulvo::personal
