#pragma once
// The file index's trigram name index in CSR form (internal to src/files), the published
// snapshot, and searching it.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "files/entry_table.hpp"
#include "files/file_entry.hpp"
#include "files/pod_buffer.hpp"

namespace tulvo::fileindex_detail {

/// trigram -> the ascending spans (entry number / kSpan) holding a name with it, as sorted keys
/// and one byte array of posting lists: a span is checked name by name, so a list holds a sixteenth
/// of the numbers where a trigram is common and its deltas fit one byte where it is rare. A list
/// is stored as deltas in LEB128 varints (the first number as it is); every kBlock numbers a skip
/// entry gives the number and where its block continues, so a cursor can jump ahead.
class NameIndex {
 public:
  static constexpr uint32_t kSpan = 32;
  static constexpr uint32_t kBlock = 128;
  struct Skip {
    uint32_t first;  // the first number of the block
    uint32_t pos;  // byte offset in the list, just after that number's varint
    bool operator==(const Skip&) const = default;
  };
  struct List {
    const uint8_t* bytes = nullptr;
    uint32_t count = 0;
    const Skip* skips = nullptr;  // one per block after the first
  };
  /// Walks one list in ascending order.
  class Cursor {
   public:
    explicit Cursor(const List& l);
    bool done() const { return index_ >= list_.count; }
    uint32_t value() const { return value_; }
    void next();
    /// Moves to the first number not below `id` (or to the end).
    void seek(uint32_t id);
    /// Appends the numbers from here on up to `last`, at most `most` of them, and moves past them.
    void takeUpTo(uint32_t last, std::vector<uint32_t>& out, size_t most);

   private:
    List list_;
    const uint8_t* p_ = nullptr;
    uint32_t value_ = 0, index_ = 0;
  };

  /// Builds over every entry of `t`, on up to `threads` threads.
  static NameIndex build(const EntryTable& t, size_t threads = 1);
  size_t size() const { return keys_.size(); }
  /// Same keys and the same lists, byte for byte.
  bool operator==(const NameIndex& o) const {
    return keys_ == o.keys_ && heads_ == o.heads_ && bytes_ == o.bytes_ && skips_ == o.skips_;
  }
  /// The list of a trigram key; count 0 when absent.
  List find(uint64_t key) const;
  size_t memoryBytes() const;

 private:
  struct Head {
    uint64_t off;  // in bytes_
    uint32_t count;
    uint32_t skip;  // first entry in skips_
    bool operator==(const Head&) const = default;
  };
  friend class NameIndexBuilder;
  std::vector<uint64_t> keys_;
  std::vector<Head> heads_;
  PodBuffer<uint8_t> bytes_;  // written list by list as the runs' lists are joined
  std::vector<Skip> skips_;
};

/// Builds a NameIndex from runs of entries handed over in entry order, also while the table
/// still grows (a walk): each run's lists are made on the builder's threads as soon as it comes,
/// and finish() joins them. The result does not depend on how the entries were cut into runs or
/// on the number of threads.
class NameIndexBuilder {
 public:
  /// `threads` - 1 threads of its own (the caller of finish() helps).
  explicit NameIndexBuilder(size_t threads);
  ~NameIndexBuilder();
  NameIndexBuilder(const NameIndexBuilder&) = delete;
  NameIndexBuilder& operator=(const NameIndexBuilder&) = delete;
  /// The first entry not handed over yet.
  uint32_t next() const { return next_; }
  /// Hands over entries [next(), to) of `t`. With `copy` their names are copied at once, so `t`
  /// may grow (and move) afterwards; without it `t` must stay as it is until finish().
  void add(const EntryTable& t, uint32_t to, bool copy);
  /// The index over every entry handed over.
  NameIndex finish();

 private:
  struct Run;
  void work();
  void indexAll();  // every run indexed, the workers ended
  size_t threads_;
  uint32_t next_ = 0;
  std::mutex mu_;
  std::vector<std::unique_ptr<Run>> runs_;  // in entry order
  size_t pending_ = 0;  // runs_ from here on are not taken yet
  bool finishing_ = false;  // no more runs come: workers end when none is left
  std::condition_variable more_;
  std::vector<std::thread> workers_;
};

/// LEB128: seven bits a byte, low bits first. Answers the bytes written (at most 5).
inline size_t putVarint(uint8_t* out, uint32_t v) {
  size_t n = 0;
  while (v >= 0x80) {
    out[n++] = uint8_t(v | 0x80);
    v >>= 7;
  }
  out[n++] = uint8_t(v);
  return n;
}
inline uint32_t getVarint(const uint8_t*& p) {
  uint32_t v = *p & 0x7F;
  for (int shift = 7; *p++ & 0x80; shift += 7) v |= uint32_t(*p & 0x7F) << shift;
  return v;
}

/// Three code points packed into one key.
inline uint64_t trigramKey(char32_t a, char32_t b, char32_t c) {
  return (uint64_t(a) << 42) | (uint64_t(b) << 21) | uint64_t(c);
}

using DirTimes = std::unordered_map<std::string, int64_t>;

/// What a search sees; never changed once published.
struct Snapshot {
  // Shared, so the name index built over a loaded list is published beside the same table.
  std::shared_ptr<const EntryTable> table = std::make_shared<const EntryTable>();
  std::unique_ptr<NameIndex> names;  // null after a load until buildNameIndex()
  std::shared_ptr<const DirTimes> dirModTimes;  // null before the first walk of this run
  int64_t indexedAt = 0;  // Unix seconds
};

/// Calls fn(entry number) for each candidate of a lower-cased word, in order, until it answers
/// false.
void forEachCandidate(const Snapshot& s, const std::string& lowerWord,
                      const std::function<bool(uint32_t)>& fn);
/// Calls fn(entry number) for the entries whose lower-cased name holds `lowerWord`, in order,
/// until it answers false or `most` were called.
void forEachNameHolding(const EntryTable& t, const std::string& lowerWord, size_t most,
                        const std::function<bool(uint32_t)>& fn);
std::vector<FileEntry> searchSnapshot(const Snapshot& s, std::string_view query, int limit);

}  // namespace tulvo::fileindex_detail
