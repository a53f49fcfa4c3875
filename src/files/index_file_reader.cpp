#include "files/index_file.hpp"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/fileutil.hpp"

#include <nlohmann/json.hpp>
#ifdef TULVO_HAVE_SIMDJSON
#include <simdjson.h>
#endif

namespace tulvo::fileindex_detail {

namespace {

// Keys match exactly or, failing that, without regard to ASCII case.
bool keyIs(std::string_view key, std::string_view want) {
  if (key.size() != want.size()) return false;
  if (key == want) return true;
  for (size_t i = 0; i < key.size(); ++i) {
    char a = key[i], b = want[i];
    if (a >= 'A' && a <= 'Z') a = char(a + 32);
    if (b >= 'A' && b <= 'Z') b = char(b + 32);
    if (a != b) return false;
  }
  return true;
}

struct Fields {
  std::string name, path, dir, ext;
  int64_t size = 0, modTime = 0;
  bool isDir = false;
  void clear() {
    name.clear();
    path.clear();
    dir.clear();
    ext.clear();
    size = modTime = 0;
    isDir = false;
  }
  bool commit(EntryTable& t) {
    uint32_t d = t.internDir(dir);
    return t.add(name, path, d, ext, size, modTime, isDir) != EntryTable::kNone;
  }
};

#ifdef TULVO_HAVE_SIMDJSON
namespace od = simdjson::ondemand;

enum class Key { kName, kPath, kDir, kExt, kSize, kModTime, kIsDir, kEntries, kIndexedAt, kOther };

Key keyOf(std::string_view k) {
  static const std::pair<std::string_view, Key> kKeys[] = {
      {"name", Key::kName},   {"path", Key::kPath},       {"dir", Key::kDir},
      {"ext", Key::kExt},     {"size", Key::kSize},       {"modTime", Key::kModTime},
      {"isDir", Key::kIsDir}, {"entries", Key::kEntries}, {"indexedAt", Key::kIndexedAt}};
  for (auto& [name, key] : kKeys)
    if (keyIs(k, name)) return key;
  return Key::kOther;
}

// The raw key is compared first (no unescaping), starting with the key this program writes at
// that position; other spellings go through the slow path.
Key fieldKey(od::field& f, size_t hint = 0) {
  od::raw_json_string raw = f.key();
  static constexpr std::pair<std::string_view, Key> kKeys[] = {
      {"name", Key::kName},   {"path", Key::kPath},       {"dir", Key::kDir},
      {"ext", Key::kExt},     {"size", Key::kSize},       {"modTime", Key::kModTime},
      {"isDir", Key::kIsDir}, {"entries", Key::kEntries}, {"indexedAt", Key::kIndexedAt}};
  constexpr size_t n = sizeof kKeys / sizeof kKeys[0];
  if (hint < n && raw.unsafe_is_equal(kKeys[hint].first)) return kKeys[hint].second;
  for (auto& [name, key] : kKeys)
    if (raw.unsafe_is_equal(name)) return key;
  std::string_view k;
  if (f.unescaped_key().get(k)) return Key::kOther;
  return keyOf(k);
}

// A string value as a view: straight into the file's text when it holds no escapes, else
// unescaped into `buf`.
bool readString(od::value& v, std::string_view& out, std::string& buf) {
  if (v.is_null()) {
    out = {};
    return true;
  }
  od::json_type type;
  if (v.type().get(type) || type != od::json_type::string) return false;
  std::string_view raw = v.raw_json_token();
  while (!raw.empty() && raw.back() != '"') raw.remove_suffix(1);
  if (raw.size() >= 2 && raw.find('\\') == std::string_view::npos) {
    out = raw.substr(1, raw.size() - 2);
    return true;
  }
  std::string_view s;
  if (v.get_string().get(s)) return false;
  buf.assign(s);
  out = buf;
  return true;
}

bool readInt(od::value& v, int64_t& out) {
  if (v.is_null()) return true;
  return !v.get_int64().get(out);
}

// The entries of one array, appended to the table.
bool parseEntries(od::array& arr, EntryTable& t, std::string (&bufs)[4]) {
  for (auto el : arr) {
    od::object o;
    if (el.get_object().get(o)) return false;
    std::string_view name, path, dir, ext;
    int64_t size = 0, modTime = 0;
    bool isDir = false;
    size_t pos = 0;
    for (auto ef : o) {
      od::field f;
      if (std::move(ef).get(f)) return false;
      od::value& ev = f.value();
      bool good = true;
      switch (fieldKey(f, pos++)) {
        case Key::kName: good = readString(ev, name, bufs[0]); break;
        case Key::kPath: good = readString(ev, path, bufs[1]); break;
        case Key::kDir: good = readString(ev, dir, bufs[2]); break;
        case Key::kExt: good = readString(ev, ext, bufs[3]); break;
        case Key::kSize: good = readInt(ev, size); break;
        case Key::kModTime: good = readInt(ev, modTime); break;
        case Key::kIsDir: good = ev.is_null() || !ev.get_bool().get(isDir); break;
        default: break;
      }
      if (!good) return false;
    }
    uint32_t d = t.internDir(dir);
    if (t.add(name, path, d, ext, size, modTime, isDir) == EntryTable::kNone) return false;
  }
  return true;
}

bool parsePadded(const simdjson::padded_string& text, EntryTable& t, int64_t& indexedAt) {
  od::parser parser;
  od::document doc;
  if (parser.iterate(text).get(doc)) return false;
  od::object root;
  if (doc.get_object().get(root)) return false;
  std::string bufs[4];
  for (auto rf : root) {
    od::field field;
    if (std::move(rf).get(field)) return false;
    Key key = fieldKey(field, 7);
    od::value& v = field.value();
    if (key == Key::kEntries) {
      if (v.is_null()) continue;
      od::array arr;
      if (v.get_array().get(arr)) return false;
      if (!parseEntries(arr, t, bufs)) return false;
    } else if (key == Key::kIndexedAt) {
      if (!readInt(v, indexedAt)) return false;
    }
  }
  // Nothing may follow the root object.
  return doc.current_location().error() == simdjson::OUT_OF_BOUNDS;
}

// One parse over `text` (an array of entries or the tail object), with simdjson's padding.
bool parseChunk(od::parser& parser, std::string& chunk, EntryTable& t, std::string (&bufs)[4],
                int64_t* indexedAt) {
  size_t len = chunk.size();
  chunk.reserve(len + simdjson::SIMDJSON_PADDING);
  od::document doc;
  if (parser.iterate(chunk.data(), len, chunk.capacity()).get(doc)) return false;
  if (indexedAt) {
    od::object o;
    if (doc.get_object().get(o)) return false;
    for (auto rf : o) {
      od::field f;
      if (std::move(rf).get(f)) return false;
      if (fieldKey(f) != Key::kIndexedAt) return false;
      if (!readInt(f.value(), *indexedAt)) return false;
    }
  } else {
    od::array arr;
    if (doc.get_array().get(arr)) return false;
    if (!parseEntries(arr, t, bufs)) return false;
  }
  return doc.current_location().error() == simdjson::OUT_OF_BOUNDS;
}

// One block of whole entries ("[...]"), parsed into its own table off the reading thread.
struct Chunk {
  std::string text;
  size_t bytes = 0;  // of the file
  EntryTable part;
  bool ok = false, done = false;
};

// Parses chunks on a few worker threads while the caller reads the next ones, and appends the
// parts to the table in file order. The number of chunks held at once is bounded, so memory
// stays a few blocks above the table itself.
class ChunkPipeline {
 public:
  /// `fileBytes`, when known, sizes the table from the first chunk's proportions.
  ChunkPipeline(EntryTable& t, size_t workers, size_t fileBytes)
      : t_(t), workers_(workers), maxHeld_(workers * 2), fileBytes_(fileBytes) {}
  ~ChunkPipeline() {
    {
      std::lock_guard lk(mu_);
      closing_ = true;
      queue_.clear();  // after a failure, chunks not yet taken are not worth parsing
    }
    work_.notify_all();
    for (auto& th : threads_) th.join();
  }
  ChunkPipeline(const ChunkPipeline&) = delete;
  ChunkPipeline& operator=(const ChunkPipeline&) = delete;

  /// Queues a chunk; `last` when no other follows (a lone chunk is parsed here, no thread
  /// started). False once any chunk has failed.
  bool add(std::unique_ptr<Chunk> c, bool last) {
    if (failed_) return false;
    if (threads_.empty() && (last || workers_ == 0 || !startWorkers())) {
      parseOne(parser_, *c);
      return merge(*c);
    }
    {
      std::lock_guard lk(mu_);
      queue_.push_back(c.get());
      held_.push_back(std::move(c));
    }
    work_.notify_one();
    while (held_.size() > maxHeld_)
      if (!mergeFront()) return false;
    return true;
  }
  /// Waits for every queued chunk; false when one failed.
  bool finish() {
    while (!held_.empty())
      if (!mergeFront()) return false;
    return !failed_;
  }

 private:
  static void parseOne(od::parser& parser, Chunk& c) {
    std::string bufs[4];
    c.bytes = c.text.size();
    c.part.reserveForFile(c.bytes + c.bytes / 4);
    c.ok = parseChunk(parser, c.text, c.part, bufs, nullptr);
    std::string().swap(c.text);  // assigning an empty one would keep the capacity
  }
  bool merge(Chunk& c) {
    if (c.ok && !reserved_ && fileBytes_ > c.bytes && c.bytes > 0) {
      // Entries of one list are much alike: the first chunk tells what the whole file needs,
      // with a little room so the table is neither regrown nor copied again by shrink().
      t_.reserveScaled(c.part, 1.05 * double(fileBytes_) / double(c.bytes));
    }
    reserved_ = true;
    if (!c.ok || !t_.append(c.part)) failed_ = true;
    return !failed_;
  }
  bool mergeFront() {
    std::unique_ptr<Chunk> c;
    {
      std::unique_lock lk(mu_);
      done_.wait(lk, [&] { return held_.front()->done; });
      c = std::move(held_.front());
      held_.pop_front();
    }
    return merge(*c);
  }
  bool startWorkers() {
    for (size_t i = 0; i < workers_; ++i) {
      try {
        threads_.emplace_back([this] { run(); });
      } catch (const std::system_error&) {
        break;  // fewer threads (or none: the caller parses in line)
      }
    }
    return !threads_.empty();
  }
  void run() {
    od::parser parser;
    std::unique_lock lk(mu_);
    while (true) {
      work_.wait(lk, [&] { return closing_ || !queue_.empty(); });
      if (queue_.empty()) return;  // closing
      Chunk* c = queue_.front();
      queue_.pop_front();
      lk.unlock();
      parseOne(parser, *c);
      lk.lock();
      c->done = true;
      done_.notify_all();
    }
  }

  EntryTable& t_;
  size_t workers_, maxHeld_, fileBytes_;
  bool failed_ = false, reserved_ = false;
  od::parser parser_;  // for chunks parsed in line
  std::mutex mu_;
  std::condition_variable work_, done_;
  std::deque<Chunk*> queue_;                  // not yet taken by a worker
  std::deque<std::unique_ptr<Chunk>> held_;   // every queued chunk, in file order
  bool closing_ = false;
  std::vector<std::thread> threads_;
};

// The form this program writes: {"entries":[{"name":...},...],"indexedAt":N}. Whole entries are
// cut at "},{"name":" (outside strings in valid JSON, since a string's quotes are escaped); a
// cut inside a nested value leaves an unbalanced, rejected chunk. `read` fills up to n bytes and
// answers how many (fewer at the end), or -1 on a read error.
bool readBlocks(const std::function<long(char*, size_t)>& read, size_t block, size_t workers,
                size_t fileBytes, EntryTable& t, int64_t& indexedAt) {
  static constexpr std::string_view kHead = "{\"entries\":[";
  static constexpr std::string_view kSep = "},{\"name\":";
  static constexpr std::string_view kTail = "],\"indexedAt\":";
  if (block < 16) block = 16;
  char head[kHead.size()];
  if (read(head, kHead.size()) != long(kHead.size()) ||
      std::string_view(head, kHead.size()) != kHead)
    return false;
  ChunkPipeline pipeline(t, workers, fileBytes);
  std::string carry;  // the start of the entry the last block cut off
  bool first = true;
  while (true) {
    // Each block is read straight into its chunk: "[" + carry + block, with room for the
    // closing "]" and the parser's padding so nothing is copied again.
    auto c = std::make_unique<Chunk>();
    std::string& b = c->text;
    b.reserve(2 + carry.size() + block + simdjson::SIMDJSON_PADDING);
    b += '[';
    b += carry;
    size_t old = b.size();
    long got = 0;
    b.resize_and_overwrite(old + block, [&](char* p, size_t) {
      got = read(p + old, block);
      return old + size_t(std::max(got, 0L));
    });
    if (got < 0) return false;
    bool eof = size_t(got) < block;
    if (!eof) {
      size_t p = b.rfind(kSep);
      if (p == std::string::npos) {  // an entry longer than the block: read on
        carry.assign(b, 1);
        continue;
      }
      carry.assign(b, p + 2);  // from the next entry's "{"
      b.resize(p + 1);         // up to its "}"
      b += ']';
      if (!pipeline.add(std::move(c), false)) return false;
      first = false;
      continue;
    }
    size_t p = b.rfind(kTail);
    if (p == std::string::npos) return false;
    std::string tail = "{";
    tail.append(b, p + 2);  // after "],"
    if (p > 1) {
      b.resize(p + 1);  // the entries and the array's "]"
      if (!pipeline.add(std::move(c), first)) return false;
    }
    if (!pipeline.finish()) return false;
    od::parser parser;
    std::string bufs[4];
    int64_t at = 0;
    if (!parseChunk(parser, tail, t, bufs, &at)) return false;
    indexedAt = at;
    return true;
  }
}

size_t parseWorkers() {
  unsigned hw = std::thread::hardware_concurrency();
  return hw <= 1 ? 0 : std::min<size_t>(hw - 1, 3);
}

bool readStream(std::istream& in, size_t block, size_t fileBytes, EntryTable& t,
                int64_t& indexedAt) {
  auto read = [&](char* p, size_t n) -> long {
    in.read(p, std::streamsize(n));
    return in.bad() ? -1 : long(in.gcount());
  };
  return readBlocks(read, block, parseWorkers(), fileBytes, t, indexedAt);
}

}  // namespace

bool readIndexStream(std::istream& in, size_t block, EntryTable& t, int64_t& indexedAt) {
  return readStream(in, block, 0, t, indexedAt);
}

namespace {
#endif

// Streaming reader over nlohmann's SAX interface: fills the table without building a document.
class IndexSax : public nlohmann::json_sax<nlohmann::json> {
 public:
  IndexSax(EntryTable& t, int64_t& at) : t_(t), at_(at) {}

  bool null() override { return scalar(Kind::kNull, 0, false, nullptr); }
  bool boolean(bool v) override { return scalar(Kind::kBool, 0, v, nullptr); }
  bool number_integer(number_integer_t v) override {
    return scalar(Kind::kInt, int64_t(v), false, nullptr);
  }
  bool number_unsigned(number_unsigned_t v) override {
    if (v > uint64_t(INT64_MAX)) return scalar(Kind::kOther, 0, false, nullptr);
    return scalar(Kind::kInt, int64_t(v), false, nullptr);
  }
  bool number_float(number_float_t, const string_t&) override {
    return scalar(Kind::kOther, 0, false, nullptr);
  }
  bool string(string_t& v) override { return scalar(Kind::kString, 0, false, &v); }
  bool binary(binary_t&) override { return false; }

  bool start_object(std::size_t) override {
    Where w = where();
    if (w == Where::kIgnore) return ++ignore_, true;
    if (w == Where::kTop) return depth_ = 1, true;
    if (w == Where::kElement) {
      f_.clear();
      return depth_ = 3, true;
    }
    return false;
  }
  bool start_array(std::size_t) override {
    Where w = where();
    if (w == Where::kIgnore) return ++ignore_, true;
    if (w == Where::kEntries) return depth_ = 2, true;
    return false;
  }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }
  bool key(string_t& k) override {
    if (ignore_) return true;
    if (depth_ == 1) key1_ = canonical(k);
    else if (depth_ == 3) field_ = canonical(k);
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

 private:
  enum class Kind { kNull, kBool, kInt, kString, kOther };
  enum class Where { kIgnore, kTop, kEntries, kIndexedAt, kElement, kField };

  Where where() const {
    if (ignore_) return Where::kIgnore;
    switch (depth_) {
      case 0: return Where::kTop;
      case 1:
        return key1_ == "entries"     ? Where::kEntries
               : key1_ == "indexedAt" ? Where::kIndexedAt
                                      : Where::kIgnore;
      case 2: return Where::kElement;
      default: return field_ == "?" ? Where::kIgnore : Where::kField;
    }
  }
  bool close() {
    if (ignore_) return --ignore_, true;
    if (depth_ == 3) {
      depth_ = 2;
      return f_.commit(t_);
    }
    --depth_;
    return true;
  }
  bool scalar(Kind k, int64_t i, bool b, string_t* s) {
    switch (where()) {
      case Where::kIgnore: return true;
      case Where::kTop:
      case Where::kElement: return false;
      case Where::kEntries: return k == Kind::kNull;
      case Where::kIndexedAt:
        if (k == Kind::kInt) at_ = i;
        return k == Kind::kInt || k == Kind::kNull;
      case Where::kField: break;
    }
    if (k == Kind::kNull) return true;
    if (field_ == "size" || field_ == "modTime") {
      if (k != Kind::kInt) return false;
      (field_ == "size" ? f_.size : f_.modTime) = i;
      return true;
    }
    if (field_ == "isDir") {
      if (k != Kind::kBool) return false;
      f_.isDir = b;
      return true;
    }
    if (k != Kind::kString) return false;
    std::string& dst = field_ == "name"   ? f_.name
                       : field_ == "path" ? f_.path
                       : field_ == "dir"  ? f_.dir
                                          : f_.ext;
    dst = std::move(*s);
    return true;
  }
  static std::string canonical(const std::string& k) {
    for (const char* w :
         {"entries", "indexedAt", "name", "path", "dir", "ext", "size", "modTime", "isDir"})
      if (keyIs(k, w)) return w;
    return "?";
  }

  EntryTable& t_;
  int64_t& at_;
  Fields f_;
  int depth_ = 0;
  int ignore_ = 0;
  std::string key1_, field_ = "?";
};

}  // namespace

bool parseIndexText(std::string_view text, EntryTable& t, int64_t& indexedAt) {
#ifdef TULVO_HAVE_SIMDJSON
  simdjson::padded_string padded(text);
  return parsePadded(padded, t, indexedAt);
#else
  return parseIndexTextSax(text, t, indexedAt);
#endif
}

bool parseIndexTextSax(std::string_view text, EntryTable& t, int64_t& indexedAt) {
  IndexSax sax(t, indexedAt);
  return nlohmann::json::sax_parse(text, &sax, nlohmann::json::input_format_t::json, true);
}

bool readIndexFile(const std::filesystem::path& file, EntryTable& t, int64_t& indexedAt) {
#ifdef TULVO_HAVE_SIMDJSON
  std::error_code ec;
  size_t bytes = size_t(std::filesystem::file_size(file, ec));
  if (ec) return false;
  {
    // In blocks first, parsed on a few threads while the next ones are read: neither the text
    // nor simdjson's index of it is ever held whole.
    std::ifstream in(file, std::ios::binary);
    if (!in) return false;
    if (readStream(in, 128 << 10, bytes, t, indexedAt)) return true;
  }
  // Another layout (or a bad file): one parse of the whole text decides.
  t = EntryTable();
  simdjson::padded_string text;
  if (simdjson::padded_string::load(file.string()).get(text)) return false;
  return parsePadded(text, t, indexedAt);
#else
  auto text = readFile(file);
  if (!text) return false;
  return parseIndexText(*text, t, indexedAt);
#endif
}

}  // namespace tulvo::fileindex_detail
