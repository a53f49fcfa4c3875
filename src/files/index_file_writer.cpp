#include "files/index_file.hpp"

#include <cstdio>

#include "core/fileutil.hpp"
#include "core/json_escape.hpp"
#include "core/logger.hpp"

namespace tulvo::fileindex_detail {

std::string serializeIndex(const Snapshot& s) {
  const EntryTable& t = *s.table;
  std::string out;
  out.reserve(t.size() * 200 + 64);
  out += "{\"entries\":[";
  char num[24];
  for (uint32_t i = 0; i < t.size(); ++i) {
    if (i) out += ',';
    out += "{\"name\":";
    appendJsonString(out, t.name(i));
    out += ",\"path\":";
    appendJsonString(out, t.path(i));
    out += ",\"dir\":";
    appendJsonString(out, t.dir(i));
    out += ",\"ext\":";
    appendJsonString(out, t.ext(i));
    out += ",\"size\":";
    out.append(num, size_t(std::snprintf(num, sizeof num, "%lld", static_cast<long long>(t.size(i)))));
    out += ",\"modTime\":";
    out.append(num, size_t(std::snprintf(num, sizeof num, "%lld", static_cast<long long>(t.modTime(i)))));
    out += t.isDir(i) ? ",\"isDir\":true}" : ",\"isDir\":false}";
  }
  out += "],\"indexedAt\":";
  out += std::to_string(s.indexedAt);
  out += '}';
  return out;
}

void writeIndexFile(const std::filesystem::path& file, const Snapshot& s) {
  // The index stays in memory either way; the next walk writes the file again.
  if (auto st = atomicWriteFile(file, serializeIndex(s), 0644); !st)
    writeLog(kError, "fileindex: cannot save %s: %s", file.string().c_str(), st.error().c_str());
}

}  // namespace tulvo::fileindex_detail
