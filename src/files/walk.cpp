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

bool isSkippedFolder(std::string_view name) {
  static const std::string_view kNames[] = {
      "node_modules", ".git",         ".svn",
      ".hg",          "__pycache__",  ".cache",
      ".tmp",         "$RECYCLE.BIN", "System Volume Information",
      "Windows",      "ProgramData",  "Recovery",
      "PerfLogs"};
  for (auto n : kNames)
    if (n == name) return true;
  return false;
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

std::string joinPath(const std::string& cleanDir, std::string_view name) {
  std::string out;
  out.reserve(cleanDir.size() + 1 + name.size());
  out = cleanDir;
  if (out.empty() || out.back() != '/') out += '/';
  out += name;
  return out;
}

bool enterable(const os::DirEntry& e, const std::string& parentClean,
               const std::vector<uint64_t>& devices) {
  if (e.kind != os::EntryKind::kDir || e.isLink) return false;
  if (isSkippedFolder(e.name)) return false;
  if (parentClean == "/" && isSystemTopFolder(e.name)) return false;
  if (e.metaOk && std::find(devices.begin(), devices.end(), e.device) == devices.end())
    return false;
  return true;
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

struct Node;

// One name of a listing that adds an entry, leads into a sub-folder, or both.
struct Item {
  std::string name, ext;
  int64_t size = 0, modTime = 0;
  bool isDir = false, add = false;
  Node* child = nullptr;  // the sub-folder to walk next, when it may be entered
};

struct Node {
  std::string dirText, dirClean;
  int depth = 0;
  std::vector<uint32_t> key;  // positions from the root: the depth-first order of folders
  std::vector<Item> items;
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
    read(*root);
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

  // Lists one folder into its items, by the walk's rules for a single listing.
  void read(Node& n) {
    auto listing = reader_.list(n.dirClean);
    if (!listing) return;
    size_t added = 0;
    for (auto& e : *listing) {
      if (added >= rules_.perFolder) break;
      if (!rules_.includeHidden && (e.name.front() == '.' || e.hidden)) continue;
      // A name that is not UTF-8 cannot be shown, stored in JSON or opened again by its text.
      if (!utf8::isValid(e.name)) continue;
      Item it;
      if (e.kind == os::EntryKind::kDir) {
        if (isSkippedFolder(e.name)) continue;
        if (n.dirClean == "/" && isSystemTopFolder(e.name)) continue;
        std::string path = joinPath(n.dirClean, e.name);
        it.isDir = true;
        it.add = fits(n.dirClean, e.name) && !before_.contains(path);
        if (enterable(e, n.dirClean, rules_.devices) && n.depth + 1 <= rules_.maxDepth) {
          it.child = n.kids.emplace_back(std::make_unique<Node>()).get();
          it.child->dirText = path;
          it.child->dirClean = std::move(path);
          it.child->depth = n.depth + 1;
          it.child->key = n.key;
          it.child->key.push_back(uint32_t(n.items.size()));
        }
        if (!it.add && !it.child) continue;
      } else {
        std::string ext = extOf(e.name);
        if (isSkippedExt(ext)) continue;
        if (!e.metaOk) continue;
        if (!fits(n.dirClean, e.name) ||
            (!before_.empty() && before_.contains(joinPath(n.dirClean, e.name))))
          continue;
        it.add = true;
        it.ext = std::move(ext);
        it.size = e.size;
        it.modTime = e.modTime;
      }
      if (it.add) ++added;
      it.name = std::move(e.name);
      n.items.push_back(std::move(it));
    }
  }
  // Whether the joined path stays within what the table stores.
  static bool fits(const std::string& dir, std::string_view name) {
    return dir.size() + 1 + name.size() <= 0xFFFF;
  }

  // Appends a read folder's entries, walking each sub-folder right after its own entry.
  void emit(Node& n) {
    if (n.items.empty()) return;
    uint32_t dirId = t_.internDir(n.dirText);
    std::string path;
    for (Item& it : n.items) {
      if (it.add) {
        path.assign(n.dirClean);
        if (path.empty() || path.back() != '/') path += '/';
        path += it.name;
        t_.add(it.name, path, dirId, it.ext, it.size, it.modTime, it.isDir);
      }
      if (!it.child) continue;
      // The entry mark stops new folders; the one in progress is finished.
      if (t_.size() >= rules_.maxFiles || aborted()) {
        stopReaders();
        continue;
      }
      waitFor(*it.child);
      emit(*it.child);
    }
    // Merged: only the node's shell stays.
    size_t count = n.items.size();
    n.items = {};
    n.dirText = {};
    n.dirClean = {};
    std::lock_guard lk(mu_);
    buffered_ -= std::min(buffered_, count);
    work_.notify_all();
  }

  // Queues the sub-folders of a folder just read.
  void readDone(Node& n) {
    n.state = Node::kDone;
    buffered_ += n.items.size();
    if (!stopped_)
      for (Item& it : n.items)
        if (it.child) queue_.push(it.child);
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
        read(n);
        lk.lock();
        readDone(n);
        return;
      }
      done_.wait(lk);
    }
  }

  void work() {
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
      if (!aborted()) read(*n);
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
};

}  // namespace

void walkRoot(os::DirReader& reader, const std::string& rootText, const std::string& rootClean,
              EntryTable& t, const PathSet& before, const WalkRules& rules) {
  RootWalk(reader, t, before, rules).run(rootText, rootClean);
}

}  // namespace tulvo::fileindex_detail
