#include "os/apps.hpp"

#include <algorithm>

#include "core/logger.hpp"
#include "core/strutil.hpp"

namespace fs = std::filesystem;

namespace tulvo::os {

std::vector<fs::directory_entry> sortedEntries(const fs::path& folder) {
  std::vector<fs::directory_entry> out;
  std::error_code ec;
  fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec);
  if (ec) return out;
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    out.push_back(*it);
  }
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
    return a.path().filename().native() < b.path().filename().native();
  });
  return out;
}

namespace {

struct ShortcutWalker {
  DirReader& reader;
  const std::function<void(const ShortcutFile&)>& visit;
  const ShortcutWalk& bounds;
  size_t seen = 0;
  bool full = false, tooDeep = false;
  std::string relative;

  void folder(const std::string& dir, int depth) {
    auto listing = reader.list(dir);
    if (!listing) return;
    for (const DirEntry& e : *listing) {
      if (seen >= bounds.maxEntries) {
        full = true;
        return;
      }
      ++seen;
      size_t mark = relative.size();
      if (!relative.empty()) relative += '/';
      relative += e.name;
      std::string path = joinPath(dir, e.name);
      if (e.kind == EntryKind::kDir) {
        if (e.isLink || isNeverEnteredFolder(e.name)) {
        } else if (depth + 1 > bounds.maxDepth) {
          tooDeep = true;
        } else {
          folder(path, depth + 1);
        }
      } else if (e.kind == EntryKind::kFile && e.metaOk) {
        std::string_view rel = relative;
        visit({path, rel.substr(rel.size() - e.name.size()), rel, std::to_string(e.modTime)});
      }
      relative.resize(mark);
      if (full) return;
    }
  }
};

}  // namespace

void walkShortcutFolder(DirReader& reader, const std::string& root,
                        const std::function<void(const ShortcutFile&)>& visit,
                        const ShortcutWalk& bounds) {
  PathStat st = reader.stat(root);
  if (st.status != StatStatus::kOk || st.info.kind != EntryKind::kDir) return;
  ShortcutWalker w{reader, visit, bounds};
  w.folder(root, 0);
  if (w.full)
    writeLog(kInfo, "apps: walk of %s stopped at %zu entries", root.c_str(), bounds.maxEntries);
  if (w.tooDeep)
    writeLog(kInfo, "apps: folders of %s deeper than %d levels not walked", root.c_str(),
             bounds.maxDepth);
}

void walkDepth(const fs::path& folder, int depth,
               const std::function<void(const fs::directory_entry&)>& visit) {
  if (depth < 1) return;
  for (const auto& e : sortedEntries(folder)) {
    std::error_code ec;
    if (e.is_directory(ec)) walkDepth(e.path(), depth - 1, visit);
    else if (e.is_regular_file(ec)) visit(e);
  }
}

}  // namespace tulvo::os
