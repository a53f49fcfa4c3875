#pragma once
// Recent files (the desktop's recently-used list) and ZIP compression.
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "core/clock.hpp"
#include "core/item.hpp"
#include "core/result.hpp"

namespace tulvo {

/// "Just now", "5m ago", "3h ago", "Yesterday", "4d ago", "2 months ago" (all divisions truncate).
std::string formatTimeAgo(std::chrono::seconds d);

/// One document of the recent list while it is built.
struct RecentDocument {
  std::string name;     // display name
  std::string path;     // full path of the document
  int64_t modTime = 0;  // Unix seconds of its last use
};

/// The recently-used list: $XDG_DATA_HOME/recently-used.xbel, else
/// ~/.local/share/recently-used.xbel; on Windows the Recent folder,
/// %APPDATA%\Microsoft\Windows\Recent.
std::filesystem::path recentFilesList();

/// The entries of a Recent folder (folders left out): name without a final ".lnk", the shortcut's
/// own path and its modification time.
Result<std::vector<RecentDocument>> readRecentFolder(const std::filesystem::path& folder);

/// Documents of a recently-used.xbel text, in file order (only local "file://" bookmarks).
std::vector<RecentDocument> parseRecentList(std::string_view xbel);

/// The 20 most recent documents as "file" items (desc = age by `clock`), never empty: one item
/// "No recent files", or "Cannot read Recent folder" with the error when the list is unreadable.
/// `list` is the xbel file; on Windows the Recent folder of shortcuts.
/// Reads the disk; safe from any thread.
std::vector<Item> getRecentFiles(const Clock& clock, const std::filesystem::path& list);
std::vector<Item> getRecentFiles(const Clock& clock);

/// Packs a file or a folder (recursively, lexical order) into a new ZIP at `archive` with Deflate;
/// entry names are relative to the source's parent folder, with modification times and
/// permissions kept. Only failing to create the archive is an error; unreadable entries are left
/// out.
Status compressToZip(const std::filesystem::path& source, const std::filesystem::path& archive);

}  // namespace tulvo
