#include "files/index_file.hpp"

#include <cstdio>

#include "core/fileutil.hpp"
#include "core/utf8.hpp"

namespace tulvo::fileindex_detail {

namespace {

void appendJsonString(std::string& out, std::string_view s) {
  static const char* kHex = "0123456789abcdef";
  out += '"';
  size_t i = 0;
  while (i < s.size()) {
    // Runs of plain printable ASCII go in one append.
    size_t j = i;
    while (j < s.size()) {
      unsigned char b = static_cast<unsigned char>(s[j]);
      if (b < 0x20 || b >= 0x80 || b == '"' || b == '\\') break;
      ++j;
    }
    if (j > i) {
      out.append(s.data() + i, j - i);
      i = j;
      if (i == s.size()) break;
    }
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) {
      size_t j = i;
      char32_t cp = utf8::decode(s, j);
      if (cp == 0xFFFD && j == i + 1) out += "\xEF\xBF\xBD";  // keep the file valid JSON
      else out.append(s.substr(i, j - i));
      i = j;
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        } else {
          out += char(c);
        }
    }
    ++i;
  }
  out += '"';
}

}  // namespace

std::string serializeIndex(const Snapshot& s) {
  const EntryTable& t = s.table;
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
  (void)atomicWriteFile(file, serializeIndex(s), 0644);
}

}  // namespace tulvo::fileindex_detail
