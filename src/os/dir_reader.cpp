#include "os/dir_reader.hpp"

namespace tulvo::os {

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
