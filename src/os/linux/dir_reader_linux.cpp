// Folder listings with large getdents64 reads + fstatat relative to the open folder (no path
// rebuilding per name).
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <vector>

#include "os/linux/linux_os.hpp"

namespace tulvo::os {

namespace {

// DirEntry and DirListing::Entry name their fields alike.
template <class E>
void fill(E& e, const struct stat& st) {
  e.metaOk = true;
  e.kind = S_ISDIR(st.st_mode)   ? EntryKind::kDir
           : S_ISREG(st.st_mode) ? EntryKind::kFile
                                 : EntryKind::kOther;
  e.size = S_ISDIR(st.st_mode) ? 0 : static_cast<int64_t>(st.st_size);
  e.modTime = static_cast<int64_t>(st.st_mtim.tv_sec);
  e.device = static_cast<uint64_t>(st.st_dev);
}

int openDir(const std::string& dir) {
  return ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// Reads the open folder `fd` into `out` (names in one text, sorted), then closes it.
void readDir(int fd, DirListing& out) {
  // One read takes a whole folder of a few thousand names; the buffer stays with the thread.
  static thread_local std::vector<char> buf(256 << 10);
  while (true) {
    long n = ::syscall(SYS_getdents64, fd, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the end, or a folder that fails half-way: what was read stands
    for (long pos = 0; pos < n;) {
      // getdents64 fills records of glibc's dirent64 layout.
      auto* de = reinterpret_cast<const struct dirent64*>(buf.data() + pos);
      pos += de->d_reclen;
      const char* name = de->d_name;
      if (name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0))) continue;
      DirListing::Entry e;
      e.nameOff = uint32_t(out.names.size());
      e.nameLen = uint32_t(std::strlen(name));
      out.names.append(name, e.nameLen);
      struct stat st;
      if (::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(st.st_mode)) {
          e.isLink = true;
          if (::fstatat(fd, name, &st, 0) == 0) fill(e, st);
        } else {
          fill(e, st);
        }
      } else if (de->d_type == DT_DIR) {
        e.kind = EntryKind::kDir;
      }
      out.entries.push_back(e);
    }
  }
  ::close(fd);
  std::sort(out.entries.begin(), out.entries.end(),
            [&](const DirListing::Entry& a, const DirListing::Entry& b) {
              return out.name(a) < out.name(b);
            });
}

class LinuxDirReader final : public DirReader {
 public:
  Result<std::vector<DirEntry>> list(const std::string& dir) override {
    int fd = openDir(dir);
    if (fd < 0) return fail(dir + ": " + std::strerror(errno));
    DirListing l;
    readDir(fd, l);
    return l.toEntries();
  }

  bool listInto(const std::string& dir, DirListing& out) override {
    out.clear();
    int fd = openDir(dir);
    if (fd < 0) return false;
    readDir(fd, out);
    return true;
  }

  PathStat stat(const std::string& path) override {
    PathStat r;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0) {
      r.status =
          (errno == ENOENT || errno == ENOTDIR) ? StatStatus::kNotFound : StatStatus::kFailed;
      return r;
    }
    r.status = StatStatus::kOk;
    fill(r.info, st);
    struct stat own;
    r.info.isLink = ::lstat(path.c_str(), &own) == 0 && S_ISLNK(own.st_mode);
    return r;
  }
};

}  // namespace

std::shared_ptr<DirReader> makeLinuxDirReader() { return std::make_shared<LinuxDirReader>(); }

}  // namespace tulvo::os
