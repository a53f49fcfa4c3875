#pragma once
// Lists real folders through std::filesystem, with what a test cannot set up on disk injected:
// the hidden attribute, folders that refuse to be read, devices (mount points) and a hook
// that runs before each listing (to pause a walk half-way).
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "os/dir_reader.hpp"

namespace tulvo::os::fake {

class FakeDirReader final : public DirReader {
 public:
  Result<std::vector<DirEntry>> list(const std::string& dir) override;
  PathStat stat(const std::string& path) override;

  /// Resolves every path under `base` (so a test tree can play the file-system root "/").
  void setBase(const std::string& base);
  void setHidden(const std::string& path);
  void setUnreadable(const std::string& path);
  /// Every path at or below `path` reports this device (the longest matching prefix wins).
  void setDevice(const std::string& path, uint64_t device);
  /// Called with the folder before each listing, outside any lock of the reader.
  void setBeforeList(std::function<void(const std::string&)> hook);
  int listCalls() const;

 private:
  uint64_t deviceOf(const std::string& path) const;
  std::string real(const std::string& path) const;
  void fillMeta(DirEntry& e, const std::string& path) const;
  mutable std::mutex mu_;
  std::string base_;
  std::set<std::string> hidden_, unreadable_;
  std::map<std::string, uint64_t> devices_;
  std::function<void(const std::string&)> beforeList_;
  int listCalls_ = 0;
};

}  // namespace tulvo::os::fake
