#pragma once
// One indexed file or folder.
#include <cstdint>
#include <string>
#include <string_view>

namespace tulvo {

/// One indexed file or folder, as searches answer it and fileindex.json stores it.
struct FileEntry {
  std::string Name;     // as on disk, with extension
  std::string Path;     // folder joined with the name, cleaned
  std::string Dir;      // the folder as the walk reached it (a root as configured)
  std::string Ext;      // lower-cased, from the last "."; empty for folders
  int64_t Size = 0;     // bytes; 0 for folders
  int64_t ModTime = 0;  // Unix seconds; 0 for folders
  bool IsDir = false;
  bool operator==(const FileEntry&) const = default;
};

}  // namespace tulvo
