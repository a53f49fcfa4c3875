#include "os/dir_reader.hpp"

namespace tulvo::os {

bool isNeverEnteredFolder(std::string_view name) {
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

char pathSeparatorOf(std::string_view root) {
  auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
  if (root.size() >= 2 && letter(root[0]) && root[1] == ':') return '\\';
  if (root.starts_with("\\\\")) return '\\';
  return '/';
}

std::string joinPath(std::string_view dir, std::string_view name) {
  char sep = pathSeparatorOf(dir);
  std::string out;
  out.reserve(dir.size() + 1 + name.size());
  out = dir;
  if (out.empty() || (out.back() != sep && out.back() != '/')) out += sep;
  out += name;
  return out;
}

std::vector<DirEntry> DirListing::toEntries() const {
  std::vector<DirEntry> out(entries.size());
  for (size_t i = 0; i < out.size(); ++i) {
    const Entry& le = entries[i];
    DirEntry& e = out[i];
    e.name = name(le);
    e.kind = le.kind;
    e.isLink = le.isLink;
    e.hidden = le.hidden;
    e.metaOk = le.metaOk;
    e.size = le.size;
    e.modTime = le.modTime;
    e.device = le.device;
  }
  return out;
}

bool DirReader::listInto(const std::string& dir, DirListing& out) {
  out.clear();
  auto listing = list(dir);
  if (!listing) return false;
  out.entries.reserve(listing->size());
  for (const DirEntry& e : *listing) {
    DirListing::Entry le;
    le.nameOff = uint32_t(out.names.size());
    le.nameLen = uint32_t(e.name.size());
    le.kind = e.kind;
    le.isLink = e.isLink;
    le.hidden = e.hidden;
    le.metaOk = e.metaOk;
    le.size = e.size;
    le.modTime = e.modTime;
    le.device = e.device;
    out.names += e.name;
    out.entries.push_back(le);
  }
  return true;
}

}  // namespace tulvo::os
