#include "os/apps.hpp"

#include <algorithm>
#include <chrono>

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

void walkFilesAt(const fs::path& folder, int level,
                 const std::function<void(const fs::directory_entry&)>& visit) {
  if (level > 64) return;  // far deeper than any real menu tree
  for (const auto& e : sortedEntries(folder)) {
    std::error_code ec;
    if (e.is_symlink(ec) && e.is_directory(ec)) continue;  // no loops through links
    if (e.is_directory(ec)) walkFilesAt(e.path(), level + 1, visit);
    else if (e.is_regular_file(ec)) visit(e);
  }
}

}  // namespace

void walkFiles(const fs::path& folder,
               const std::function<void(const fs::directory_entry&)>& visit) {
  walkFilesAt(folder, 0, visit);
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

std::string modTimeText(const fs::directory_entry& e) {
  std::error_code ec;
  auto t = e.last_write_time(ec);
  if (ec) return "";
  auto sys = std::chrono::file_clock::to_sys(t);
  return std::to_string(
      std::chrono::duration_cast<std::chrono::seconds>(sys.time_since_epoch()).count());
}

}  // namespace tulvo::os
