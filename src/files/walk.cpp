#include "files/walk.hpp"

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <queue>
#include <system_error>
#include <thread>

#include "core/textcase.hpp"
#include "core/utf8.hpp"

namespace tulvo::fileindex_detail {

namespace {

std::string extOf(std::string_view name) {
  size_t d = name.rfind('.');
  return d == std::string_view::npos ? std::string() : lowerEachReplacingInvalid(name.substr(d));
}

bool isSkippedExt(std::string_view ext) {
  static const std::string_view kExts[] = {".tmp",  ".log",   ".bak", ".swp",        ".lock",
                                           ".pid",  ".cache", ".sys", ".db-journal", ".etl",
                                           ".evtx", ".lnk",   ".url"};
  for (auto e : kExts)
    if (e == ext) return true;
  return false;
}

// Top-level folders of the file-system root that hold the system rather than the user's files,
// and the pseudo file systems; skipped when the root "/" itself is listed.
bool isSystemTopFolder(std::string_view name) {
  static const std::string_view kNames[] = {
      "bin",  "boot", "etc", "lib", "lib32", "lib64", "libx32", "lost+found",
      "sbin", "snap", "usr", "var", "proc",  "sys",   "dev",    "run"};
  for (auto n : kNames)
    if (n == name) return true;
  return false;
}

uint64_t hashText(std::string_view s) {
  uint64_t h = 0xcbf29ce484222325ull;  // FNV-1a, then mixed: the low bits pick the slot
  for (unsigned char c : s) h = (h ^ c) * 0x100000001b3ull;
  return h ^ (h >> 29);
}

constexpr uint32_t kEmptySlot = 0xFFFFFFFFu;

}  // namespace

bool enterable(os::EntryKind kind, bool isLink, bool metaOk, uint64_t device, std::string_view name,
               const std::string& parentClean, const std::vector<uint64_t>& devices) {
  if (kind != os::EntryKind::kDir || isLink) return false;
  if (os::isNeverEnteredFolder(name)) return false;
  if (parentClean == "/" && isSystemTopFolder(name)) return false;
  if (metaOk && std::find(devices.begin(), devices.end(), device) == devices.end()) return false;
  return true;
}

bool enterable(const os::DirEntry& e, const std::string& parentClean,
               const std::vector<uint64_t>& devices) {
  return enterable(e.kind, e.isLink, e.metaOk, e.device, e.name, parentClean, devices);
}

// ---------------------------------------------------------------- PathSet

void PathSet::grow() {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(old.empty() ? 1024 : old.size() * 2, Slot{0, 0, kEmptySlot});
  size_t mask = slots_.size() - 1;
  for (const Slot& s : old) {
    if (s.len == kEmptySlot) continue;
    size_t h = s.hash & mask;
    while (slots_[h].len != kEmptySlot) h = (h + 1) & mask;
    slots_[h] = s;
  }
}

void PathSet::addFrom(const EntryTable& t, uint32_t from) {
  std::string path;
  for (uint32_t i = from; i < t.size(); ++i) {
    path.clear();
    t.appendPath(i, path);
    if (contains(path)) continue;
    if ((count_ + 1) * 2 > slots_.size()) grow();
    uint64_t hash = hashText(path);
    size_t mask = slots_.size() - 1, h = hash & mask;
    while (slots_[h].len != kEmptySlot) h = (h + 1) & mask;
    slots_[h] = {hash, uint32_t(text_.size()), uint32_t(path.size())};
    text_ += path;
    ++count_;
  }
}

bool PathSet::contains(std::string_view path) const {
  if (slots_.empty()) return false;
  uint64_t hash = hashText(path);
  size_t mask = slots_.size() - 1;
  for (size_t h = hash & mask; slots_[h].len != kEmptySlot; h = (h + 1) & mask) {
    const Slot& s = slots_[h];
    if (s.hash == hash && std::string_view(text_.data() + s.off, s.len) == path) return true;
  }
  return false;
}

// ---------------------------------------------------------------- the walk

namespace {

// One folder of the walk: its own entries, read into a table of their own by whichever thread
// lists it, and the sub-folders to walk after them.
struct Node {
  std::string dirText, dirClean;
  int depth = 0;
  uint32_t after = 0;         // entries of the parent's part that come before this folder's walk
  std::vector<uint32_t> key;  // positions from the root: the depth-first order of folders
  EntryTable part;
  size_t buffered = 0;  // names held for the merge
  // Owned here, and kept until the walk ends: a reader may still find one in its queue.
  std::vector<std::unique_ptr<Node>> kids;
  enum State { kPending, kTaken, kDone } state = kPending;  // under the walk's lock
};

struct LaterFirst {
  bool operator()(const Node* a, const Node* b) const { return a->key > b->key; }
};

class RootWalk {
 public:
  RootWalk(os::DirReader& reader, EntryTable& t, const PathSet& before, const WalkRules& rules)
      : reader_(reader), t_(t), before_(before), rules_(rules) {}

  void run(const std::string& rootText, const std::string& rootClean) {
    auto root = std::make_unique<Node>();
    root->dirText = rootText;
    root->dirClean = rootClean;
    root->state = Node::kTaken;
    read(*root, listing_);
    {
      std::lock_guard lk(mu_);
      readDone(*root);
    }
    for (size_t i = 1; i < std::max<size_t>(rules_.threads, 1); ++i) {
      try {
        workers_.emplace_back([this] { work(); });
      } catch (const std::system_error&) {
        break;  // fewer readers; the merging thread reads what is left
      }
    }
    emit(*root);
    finish();
  }

 private:
  bool aborted() const { return rules_.abort && rules_.abort->load(); }

  // Lists one folder into its part and sub-folders, by the walk's rules for a single listing.
  // `listing` is the calling thread's own, reused from folder to folder.
  void read(Node& n, os::DirListing& listing) {
    if (!reader_.listInto(n.dirClean, listing)) return;
    n.part.reserveFor(std::min(listing.entries.size(), rules_.perFolder), listing.names.size());
    std::string prefix = os::joinPath(n.dirClean, "");
    std::string path;
    uint32_t dirId = EntryTable::kNone;
    auto add = [&](std::string_view name, std::string_view ext, int64_t size, int64_t modTime,
                   bool isDir) {
      if (dirId == EntryTable::kNone) dirId = n.part.internDir(n.dirText);
      n.part.add(name, path, dirId, ext, size, modTime, isDir);
    };
    size_t added = 0;
    for (const auto& e : listing.entries) {
      if (added >= rules_.perFolder) break;
      std::string_view name = listing.name(e);
      if (!rules_.includeHidden && (name.front() == '.' || e.hidden)) continue;
      // A name that is not UTF-8 cannot be shown, stored in JSON or opened again by its text.
      if (!utf8::isValid(name)) continue;
      path.assign(prefix).append(name);
      if (e.kind == os::EntryKind::kDir) {
        if (os::isNeverEnteredFolder(name)) continue;
        if (n.dirClean == "/" && isSystemTopFolder(name)) continue;
        bool take = fits(n.dirClean, name) && !before_.contains(path);
        if (take) {
          add(name, {}, 0, 0, true);
          ++added;
        }
        if (enterable(e.kind, e.isLink, e.metaOk, e.device, name, n.dirClean, rules_.devices) &&
            n.depth + 1 <= rules_.maxDepth) {
          auto child = std::make_unique<Node>();
          child->dirText = path;
          child->dirClean = path;
          child->depth = n.depth + 1;
          child->after = uint32_t(n.part.size());
          child->key = n.key;
          child->key.push_back(uint32_t(n.kids.size()));
          n.kids.push_back(std::move(child));
        }
      } else {
        std::string ext = extOf(name);
        if (isSkippedExt(ext)) continue;
        if (!e.metaOk) continue;
        if (!fits(n.dirClean, name) || (!before_.empty() && before_.contains(path))) continue;
        add(name, ext, e.size, e.modTime, false);
        ++added;
      }
    }
  }
  // Whether the joined path stays within what the table stores.
  static bool fits(const std::string& dir, std::string_view name) {
    return dir.size() + 1 + name.size() <= 0xFFFF;
  }

  // Appends a read folder's entries, walking each sub-folder right after its own entry.
  void emit(Node& n) {
    uint32_t from = 0;
    for (auto& kid : n.kids) {
      Node& child = *kid;
      t_.append(n.part, from, child.after);
      from = child.after;
      feedNames();
      // The entry mark stops new folders; the one in progress is finished.
      if (t_.size() >= rules_.maxFiles || aborted()) {
        stopReaders();
        continue;
      }
      waitFor(child);
      emit(child);
    }
    t_.append(n.part, from, uint32_t(n.part.size()));
    feedNames();
    // Merged: only the node's shell stays.
    n.part = EntryTable();
    std::string().swap(n.dirText);  // assigning an empty one would keep the capacity
    std::string().swap(n.dirClean);
    std::lock_guard lk(mu_);
    buffered_ -= std::min(buffered_, n.buffered);
    work_.notify_all();
  }

  void feedNames() {
    NameIndexBuilder* b = rules_.names;
    if (b && t_.size() >= b->next() + rules_.nameRun) b->add(t_, uint32_t(t_.size()), true);
  }

  // Queues the sub-folders of a folder just read.
  void readDone(Node& n) {
    n.state = Node::kDone;
    n.buffered = n.part.size() + n.kids.size();
    buffered_ += n.buffered;
    if (!stopped_)
      for (auto& kid : n.kids) queue_.push(kid.get());
    done_.notify_all();
    work_.notify_all();
  }

  void waitFor(Node& n) {
    std::unique_lock lk(mu_);
    while (n.state != Node::kDone) {
      if (n.state == Node::kPending) {
        // Not taken yet: read it here rather than wait for a reader.
        n.state = Node::kTaken;
        lk.unlock();
        read(n, listing_);
        lk.lock();
        readDone(n);
        return;
      }
      done_.wait(lk);
    }
  }

  void work() {
    os::DirListing listing;
    std::unique_lock lk(mu_);
    while (true) {
      work_.wait(lk, [&] { return stopped_ || (!queue_.empty() && buffered_ < kMaxBuffered); });
      if (stopped_) return;
      Node* n = queue_.top();
      queue_.pop();
      if (n->state != Node::kPending) continue;
      n->state = Node::kTaken;
      ++reading_;
      lk.unlock();
      if (!aborted()) read(*n, listing);
      lk.lock();
      --reading_;
      readDone(*n);
    }
  }

  // No folder is read from here on; waits until none is being read, so nodes can be dropped.
  void stopReaders() {
    std::unique_lock lk(mu_);
    if (stopped_) return;
    stopped_ = true;
    queue_ = {};
    work_.notify_all();
    done_.wait(lk, [&] { return reading_ == 0; });
  }

  void finish() {
    {
      std::lock_guard lk(mu_);
      stopped_ = true;
      queue_ = {};
    }
    work_.notify_all();
    for (auto& w : workers_) w.join();
  }

  // Listings read ahead of the merge, in names; readers pause beyond this, so what they hold
  // (on their own heaps, which a trim does not shrink) stays small.
  static constexpr size_t kMaxBuffered = 1 << 15;

  os::DirReader& reader_;
  EntryTable& t_;
  const PathSet& before_;
  const WalkRules& rules_;
  std::mutex mu_;
  std::condition_variable work_, done_;
  std::priority_queue<Node*, std::vector<Node*>, LaterFirst> queue_;
  size_t buffered_ = 0, reading_ = 0;
  bool stopped_ = false;
  std::vector<std::thread> workers_;
  os::DirListing listing_;  // the merging thread's
};

}  // namespace

void walkRoot(os::DirReader& reader, const std::string& rootText, const std::string& rootClean,
              EntryTable& t, const PathSet& before, const WalkRules& rules) {
  RootWalk(reader, t, before, rules).run(rootText, rootClean);
}

}  // namespace tulvo::fileindex_detail
