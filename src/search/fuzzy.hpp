#pragma once
// Ranked matching of free text against the application catalogue and the system commands, and
// the small list rules of the search history and the result blacklist.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/item.hpp"
#include "search/seams.hpp"

namespace tulvo::search {

/// The catalogue as searched: the items plus their lower-cased names, computed once per scan so
/// a keystroke costs no lower-casing of the catalogue. Immutable once built; shared by snapshot.
struct Catalogue {
  std::vector<Item> items;
  /// Per item, in the order of their stored names (byte order): the item's index, its
  /// lower-cased name (a view into `text`) and which bytes occur in it (byteMask).
  struct Entry {
    uint32_t index;
    uint64_t mask;
    uint64_t pairs;  // pairMask of the lower-cased name
    std::string_view lowered;
    bool ascii;
    /// For short ASCII names: where `positions` holds this name's 37 bitsets (one per letter,
    /// digit and the blank; bit j = that byte at j) and which positions start a word. Else -1.
    int32_t posBase;
    uint64_t wordStarts;
  };
  std::vector<Entry> byName;
  /// Positions in byName of the names whose lower-cased form starts with each byte, ascending.
  std::vector<uint32_t> byFirstByte[256];
  std::string text;  // the lower-cased names, back to back
  std::vector<uint64_t> positions;

  static std::shared_ptr<const Catalogue> build(std::vector<Item> items);
};

/// One bit per letter, digit and blank (other bytes share bits); a text can only contain the
/// bytes of `q` when mask(q) ⊆ mask(text).
uint64_t byteMask(std::string_view s);

/// A 64-bit filter of the adjacent byte pairs of `s`: `s` can only contain `q` when
/// pairMask(q) ⊆ pairMask(s).
uint64_t pairMask(std::string_view s);

/// Greedy subsequence test favouring word starts and short gaps. Queries under 2 bytes: false.
bool fuzzyMatch(std::string_view q, std::string_view t);

/// Up to `limit` catalogue and system command items for `query`, best grade first, equal grades
/// by stored name (byte order). Taken app items get their icon through `icon`. Thread-safe.
std::vector<Item> fuzzySearch(const Catalogue& cat, std::string_view query, size_t limit,
                              const IconFn& icon);

/// The new history: `query` first, then the old entries that differ, at most 10. Queries under
/// 2 bytes leave the list unchanged (answers false).
bool addHistoryEntry(std::vector<std::string>& history, const std::string& query);
/// Appends `path` unless present; answers whether the list changed.
bool addBlacklistEntry(std::vector<std::string>& blacklist, const std::string& path);

}  // namespace tulvo::search
