#pragma once
// Where installed programs are found. The platform lists candidates per source; the catalogue
// scan (search/scan) applies the naming, drop and de-duplication rules, the same on every OS.
//
// Threads: the catalogue scan calls these from its own thread; every call is thread-safe.
// Absent: a null source leaves the catalogue without installed programs (system commands only);
// a platform without a source answers it empty (the Linux appList() is always empty).
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace tulvo::os {

struct AppCandidate {
  std::string name;     // display name: file name without extension, or the entry's own name
  std::string path;     // what launching opens
  std::string modTime;  // Unix seconds in decimal; empty when not known
};

class AppSources {
 public:
  virtual ~AppSources() = default;
  /// Source 1, the shortcut folders (Start menu and desktops; on Linux the XDG application
  /// entries, flatpak and snap exports and the Desktop folder), in walk order. Unreadable parts
  /// are skipped. Thread-safe.
  virtual std::vector<AppCandidate> shortcuts() = 0;
  /// Source 2, the system's own app list (path "shell:AppsFolder\" + AppID on Windows). May be
  /// empty.
  virtual std::vector<AppCandidate> appList() = 0;
  /// Source 3, executables directly in each program folder or one level below, in scan order.
  virtual std::vector<AppCandidate> programs() = 0;
  /// Starts an app of the system's app list by its AppID (the path's text after
  /// "shell:AppsFolder\"). An error when the system cannot start it; a platform without such a
  /// list answers "no app list on this system".
  virtual Status openApp(const std::string& appId) = 0;
};

// Portable walking helpers shared by the platform sources.

/// Entries of `folder` in name order; an unreadable folder gives none.
std::vector<std::filesystem::directory_entry> sortedEntries(const std::filesystem::path& folder);
/// Visits every file below `folder` (all levels, name order, directory links not followed).
void walkFiles(const std::filesystem::path& folder,
               const std::function<void(const std::filesystem::directory_entry&)>& visit);
/// Visits the files of `folder` and of its sub-folders down to `depth` levels (depth 1: only the
/// folder itself), in name order, the sub-folder's files where the sub-folder is listed.
void walkDepth(const std::filesystem::path& folder, int depth,
               const std::function<void(const std::filesystem::directory_entry&)>& visit);
/// The file's modification time as Unix seconds in decimal, or empty.
std::string modTimeText(const std::filesystem::directory_entry& e);

}  // namespace tulvo::os
