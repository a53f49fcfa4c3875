// Folder listings with readdir + fstatat relative to the open folder (no path rebuilding per name).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "os/linux/linux_os.hpp"

namespace tulvo::os {

namespace {

void fill(DirEntry& e, const struct stat& st) {
  e.metaOk = true;
  e.kind = S_ISDIR(st.st_mode) ? EntryKind::kDir
           : S_ISREG(st.st_mode) ? EntryKind::kFile
                                 : EntryKind::kOther;
  e.size = S_ISDIR(st.st_mode) ? 0 : static_cast<int64_t>(st.st_size);
  e.modTime = static_cast<int64_t>(st.st_mtim.tv_sec);
  e.device = static_cast<uint64_t>(st.st_dev);
}

class LinuxDirReader final : public DirReader {
 public:
  Result<std::vector<DirEntry>> list(const std::string& dir) override {
    int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return fail(dir + ": " + std::strerror(errno));
    DIR* d = ::fdopendir(fd);
    if (!d) {
      int err = errno;
      ::close(fd);
      return fail(dir + ": " + std::strerror(err));
    }
    std::vector<DirEntry> out;
    while (struct dirent* de = ::readdir(d)) {
      const char* n = de->d_name;
      if (n[0] == '.' && (n[1] == 0 || (n[1] == '.' && n[2] == 0))) continue;
      DirEntry e;
      e.name = n;
      struct stat st;
      if (::fstatat(fd, n, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(st.st_mode)) {
          e.isLink = true;
          if (::fstatat(fd, n, &st, 0) == 0) fill(e, st);
        } else {
          fill(e, st);
        }
      } else if (de->d_type == DT_DIR) {
        e.kind = EntryKind::kDir;
      }
      out.push_back(std::move(e));
    }
    ::closedir(d);
    std::sort(out.begin(), out.end(),
              [](const DirEntry& a, const DirEntry& b) { return a.name < b.name; });
    return out;
  }

  PathStat stat(const std::string& path) override {
    PathStat r;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
      r.status = (errno == ENOENT || errno == ENOTDIR) ? StatStatus::kNotFound : StatStatus::kFailed;
      return r;
    }
    r.status = StatStatus::kOk;
    fill(r.info, st);
    return r;
  }
};

}  // namespace

std::shared_ptr<DirReader> makeLinuxDirReader() { return std::make_shared<LinuxDirReader>(); }

}  // namespace tulvo::os
