#include "files/index_file.hpp"

#include <cstdio>

#include "core/fileutil.hpp"
#include "core/json_escape.hpp"
#include "core/logger.hpp"

namespace tulvo::fileindex_detail {

namespace {

// The file's text in pieces of about `kPiece` bytes: the entries in order, then the tail.
class IndexText {
 public:
  static constexpr size_t kPiece = 1 << 20;
  explicit IndexText(const Snapshot& s) : s_(s), t_(*s.table) {}

  /// The next piece; empty once the whole text has been given.
  std::string_view next() {
    out_.clear();
    if (done_) return {};
    if (i_ == 0 && !started_) {
      out_ += "{\"entries\":[";
      started_ = true;
    }
    while (i_ < t_.size() && out_.size() < kPiece) entry(i_++);
    if (i_ == t_.size() && out_.size() < kPiece) {
      out_ += "],\"indexedAt\":";
      out_ += std::to_string(s_.indexedAt);
      out_ += '}';
      done_ = true;
    }
    return out_;
  }

 private:
  void entry(uint32_t i) {
    if (i) out_ += ',';
    out_ += "{\"name\":";
    appendJsonString(out_, t_.name(i));
    out_ += ",\"path\":";
    path_.clear();
    t_.appendPath(i, path_);
    appendJsonString(out_, path_);
    out_ += ",\"dir\":";
    appendJsonString(out_, t_.dir(i));
    out_ += ",\"ext\":";
    appendJsonString(out_, t_.ext(i));
    char num[24];
    out_ += ",\"size\":";
    out_.append(num,
                size_t(std::snprintf(num, sizeof num, "%lld", static_cast<long long>(t_.size(i)))));
    out_ += ",\"modTime\":";
    out_.append(
        num, size_t(std::snprintf(num, sizeof num, "%lld", static_cast<long long>(t_.modTime(i)))));
    out_ += t_.isDir(i) ? ",\"isDir\":true}" : ",\"isDir\":false}";
  }

  const Snapshot& s_;
  const EntryTable& t_;
  std::string out_, path_;
  uint32_t i_ = 0;
  bool started_ = false, done_ = false;
};

}  // namespace

std::string serializeIndex(const Snapshot& s) {
  IndexText text(s);
  std::string out;
  for (std::string_view piece = text.next(); !piece.empty(); piece = text.next()) out += piece;
  return out;
}

void writeIndexFile(const std::filesystem::path& file, const Snapshot& s) {
  // Streamed, so saving never holds the whole text; the index stays in memory either way and
  // the next walk writes the file again.
  IndexText text(s);
  auto st = atomicWriteFileChunks(
      file,
      [&](std::string_view& chunk) {
        chunk = text.next();
        return true;
      },
      0644);
  if (!st)
    writeLog(kError, "fileindex: cannot save %s: %s", file.string().c_str(), st.error().c_str());
}

}  // namespace tulvo::fileindex_detail
