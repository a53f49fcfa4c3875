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
#include "os/dir_reader.hpp"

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
/// How far a shortcut-folder walk goes: folders down to `maxDepth` levels below the root are
/// read, and at most `maxEntries` entries of the tree are looked at.
struct ShortcutWalk {
  int maxDepth = 10;
  size_t maxEntries = 50000;
};
/// One file of a shortcut folder: its full path (in the root's form, see pathSeparatorOf), its
/// name, its path relative to the root ('/'-separated) and its modification time (Unix seconds
/// in decimal, or empty).
struct ShortcutFile {
  std::string path;
  std::string_view name;
  std::string_view relative;
  std::string modTime;
};
/// Visits the files below `root` in name order, depth first, a sub-folder's files where the
/// sub-folder is listed. Folder links and junctions below the root are never entered, nor the
/// folders no walk enters (isNeverEnteredFolder); a file link counts as a file. A root that is a
/// link is read where it points (Wine links the profile's Desktop to the user's own, packages
/// link data folders): one hop, which no loop can come from. Where a bound stops the walk it
/// says so in the log. Unreadable folders are skipped silently.
void walkShortcutFolder(DirReader& reader, const std::string& root,
                        const std::function<void(const ShortcutFile&)>& visit,
                        const ShortcutWalk& bounds = {});
/// Visits the files of `folder` and of its sub-folders down to `depth` levels (depth 1: only the
/// folder itself), in name order, the sub-folder's files where the sub-folder is listed.
void walkDepth(const std::filesystem::path& folder, int depth,
               const std::function<void(const std::filesystem::directory_entry&)>& visit);

}  // namespace tulvo::os
