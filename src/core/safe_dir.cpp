#include "core/safe_dir.hpp"

#ifdef _WIN32
// clang-format off: Windows headers must come in this order.
#include <windows.h>
// clang-format on
#else
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "core/crypto.hpp"

namespace tulvo::safedir {

namespace fs = std::filesystem;

namespace {

// Folders nested deeper than this are left (each level holds one open handle).
constexpr int kMaxDepth = 128;

std::string randomSuffix() {
  unsigned char b[8] = {};
  (void)crypto::randomBytes(b, sizeof b);
  static const char* hex = "0123456789abcdef";
  std::string s;
  for (unsigned char c : b) {
    s += hex[c >> 4];
    s += hex[c & 15];
  }
  return s;
}

}  // namespace

std::optional<std::vector<std::string>> relativeParts(std::string_view rel) {
  if (rel.empty() || rel.find('\0') != std::string_view::npos) return std::nullopt;
  if (rel.front() == '/' || rel.front() == '\\') return std::nullopt;
#ifdef _WIN32
  if (rel.find(':') != std::string_view::npos) return std::nullopt;
  const std::string_view seps = "/\\";
#else
  const std::string_view seps = "/";
#endif
  std::vector<std::string> parts;
  size_t at = 0;
  while (at <= rel.size()) {
    size_t end = rel.find_first_of(seps, at);
    if (end == std::string_view::npos) end = rel.size();
    std::string_view p = rel.substr(at, end - at);
    if (p == "..") return std::nullopt;
    if (!p.empty() && p != ".") parts.emplace_back(p);
    at = end + 1;
  }
  if (parts.empty()) return std::nullopt;
  return parts;
}

#ifndef _WIN32

namespace {

struct Fd {
  int fd = -1;
  Fd() = default;
  explicit Fd(int f) : fd(f) {}
  Fd(Fd&& o) noexcept : fd(o.fd) { o.fd = -1; }
  Fd& operator=(Fd&& o) noexcept {
    if (this != &o) {
      if (fd >= 0) ::close(fd);
      fd = o.fd;
      o.fd = -1;
    }
    return *this;
  }
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

std::string err(const std::string& what) { return what + ": " + std::strerror(errno); }

// The folder `name` inside `dir`, not through a link and on device `dev`.
Result<Fd> openFolderAt(int dir, const std::string& name, dev_t dev) {
  Fd f(::openat(dir, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (f.fd < 0) return fail(err("open " + name));
  struct stat st{};
  if (::fstat(f.fd, &st) != 0) return fail(err("stat " + name));
  if (st.st_dev != dev) return fail(name + ": on another device");
  return f;
}

struct Opened {
  Fd base;
  dev_t dev = 0;
};

Result<Opened> openBase(const fs::path& base) {
  Opened o;
  o.base = Fd(::open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (o.base.fd < 0) return fail(err("open " + base.string()));
  struct stat st{};
  if (::fstat(o.base.fd, &st) != 0) return fail(err("stat " + base.string()));
  o.dev = st.st_dev;
  return o;
}

// The folder that holds the last part of `parts`, walked down from `o.base`.
Result<Fd> walkTo(const Opened& o, const std::vector<std::string>& parts) {
  Fd cur(::dup(o.base.fd));
  if (cur.fd < 0) return fail(err("dup"));
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    auto next = openFolderAt(cur.fd, parts[i], o.dev);
    if (!next) return fail(next.error());
    cur = std::move(*next);
  }
  return cur;
}

std::vector<std::string> namesIn(int dirFd) {
  std::vector<std::string> names;
  int d = ::dup(dirFd);
  if (d < 0) return names;
  DIR* dir = ::fdopendir(d);
  if (!dir) {
    ::close(d);
    return names;
  }
  ::rewinddir(dir);
  while (dirent* e = ::readdir(dir)) {
    std::string n = e->d_name;
    if (n != "." && n != "..") names.push_back(std::move(n));
  }
  ::closedir(dir);
  return names;
}

bool removeAt(int dir, const std::string& name, const fs::path& shown, dev_t dev, int depth,
              const std::function<bool(const fs::path&)>& inUse) {
  struct stat st{};
  if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  if (S_ISLNK(st.st_mode)) return ::unlinkat(dir, name.c_str(), 0) == 0;  // the link itself
  if (S_ISREG(st.st_mode)) {
    if (inUse && inUse(shown)) return false;
    return ::unlinkat(dir, name.c_str(), 0) == 0;
  }
  if (!S_ISDIR(st.st_mode) || st.st_dev != dev || depth >= kMaxDepth) return false;
  auto sub = openFolderAt(dir, name, dev);
  if (!sub) return false;
  struct stat again{};
  // Swapped for another folder between the look and the open: leave it.
  if (::fstat(sub->fd, &again) != 0 || again.st_ino != st.st_ino) return false;
  bool all = true;
  for (const auto& child : namesIn(sub->fd))
    all = removeAt(sub->fd, child, shown / child, dev, depth + 1, inUse) && all;
  // A link put in its place meanwhile is not a folder: AT_REMOVEDIR refuses it.
  return all && ::unlinkat(dir, name.c_str(), AT_REMOVEDIR) == 0;
}

}  // namespace

Result<int> clearFolder(const fs::path& folder, const std::function<bool(const fs::path&)>& inUse) {
  auto o = openBase(folder);
  if (!o) return fail(o.error());
  int removed = 0;
  for (const auto& name : namesIn(o->base.fd))
    if (removeAt(o->base.fd, name, folder / name, o->dev, 0, inUse)) ++removed;
  return removed;
}

static Result<std::string> readParts(const fs::path& base, std::string_view rel,
                                     const std::vector<std::string>& parts, size_t maxBytes) {
  auto o = openBase(base);
  if (!o) return fail(o.error());
  auto dir = walkTo(*o, parts);
  if (!dir) return fail(dir.error());
  Fd f(::openat(dir->fd, parts.back().c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (f.fd < 0) return fail(err("open " + std::string(rel)));
  struct stat st{};
  if (::fstat(f.fd, &st) != 0) return fail(err("stat " + std::string(rel)));
  if (!S_ISREG(st.st_mode)) return fail(std::string(rel) + ": not a file");
  if (st.st_dev != o->dev) return fail(std::string(rel) + ": on another device");
  if (size_t(st.st_size) > maxBytes) return fail(std::string(rel) + ": too large");
  std::string data;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(f.fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return fail(err("read " + std::string(rel)));
    if (n == 0) break;
    if (data.size() + size_t(n) > maxBytes) return fail(std::string(rel) + ": too large");
    data.append(buf, size_t(n));
  }
  return data;
}

static Status writeParts(const fs::path& base, std::string_view rel,
                         const std::vector<std::string>& parts, std::string_view bytes, int mode) {
  auto o = openBase(base);
  if (!o) return fail(o.error());
  auto dir = walkTo(*o, parts);
  if (!dir) return fail(dir.error());
  const std::string& name = parts.back();
  std::string tmp = "." + name + "." + randomSuffix() + ".tmp";
  Fd f(::openat(dir->fd, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                mode_t(mode)));
  if (f.fd < 0) return fail(err("create " + std::string(rel)));
  ::fchmod(f.fd, mode_t(mode));
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::write(f.fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      std::string e = err("write " + std::string(rel));
      ::unlinkat(dir->fd, tmp.c_str(), 0);
      return fail(e);
    }
    done += size_t(n);
  }
  if (::fsync(f.fd) != 0 && errno != EINVAL) {
    std::string e = err("sync " + std::string(rel));
    ::unlinkat(dir->fd, tmp.c_str(), 0);
    return fail(e);
  }
  // rename replaces whatever has the name (a link included) and refuses a folder.
  if (::renameat(dir->fd, tmp.c_str(), dir->fd, name.c_str()) != 0) {
    std::string e = err("write " + std::string(rel));
    ::unlinkat(dir->fd, tmp.c_str(), 0);
    return fail(e);
  }
  return ok();
}

static Status makeFolder(const fs::path& base, std::string_view name, const std::string& part) {
  auto o = openBase(base);
  if (!o) return fail(o.error());
  if (::mkdirat(o->base.fd, part.c_str(), 0755) != 0 && errno != EEXIST)
    return fail(err("create " + std::string(name)));
  auto sub = openFolderAt(o->base.fd, part, o->dev);
  if (!sub) return fail(sub.error());
  return ok();
}

#else  // _WIN32

namespace {

// Handles to the folders on the way are held without FILE_SHARE_DELETE: while held, no folder
// on the path can be renamed, removed or swapped for a junction, so a path below them names what
// was checked.
struct Handle {
  HANDLE h = INVALID_HANDLE_VALUE;
  Handle() = default;
  explicit Handle(HANDLE x) : h(x) {}
  Handle(Handle&& o) noexcept : h(o.h) { o.h = INVALID_HANDLE_VALUE; }
  Handle& operator=(Handle&& o) noexcept {
    if (this != &o) {
      if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
      h = o.h;
      o.h = INVALID_HANDLE_VALUE;
    }
    return *this;
  }
  ~Handle() {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  bool ok() const { return h != INVALID_HANDLE_VALUE; }
};

std::string werr(const std::string& what) {
  return what + ": Windows error " + std::to_string(GetLastError());
}

constexpr DWORD kShareNoDelete = FILE_SHARE_READ | FILE_SHARE_WRITE;

Handle openNoFollow(const fs::path& p, DWORD access, DWORD share) {
  return Handle(CreateFileW(p.c_str(), access, share, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
}

bool info(const Handle& h, BY_HANDLE_FILE_INFORMATION& i) {
  return GetFileInformationByHandle(h.h, &i) != FALSE;
}

// A folder (not a reparse point) on volume `vol`, held so it stays where it is.
Result<Handle> holdFolder(const fs::path& p, DWORD vol) {
  Handle h = openNoFollow(p, FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, kShareNoDelete);
  if (!h.ok()) return fail(werr("open " + p.string()));
  BY_HANDLE_FILE_INFORMATION i{};
  if (!info(h, i)) return fail(werr("stat " + p.string()));
  if (i.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return fail(p.string() + ": a link");
  if (!(i.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) return fail(p.string() + ": not a folder");
  if (i.dwVolumeSerialNumber != vol) return fail(p.string() + ": on another volume");
  return h;
}

struct Held {
  std::vector<Handle> folders;
  fs::path dir;  // the folder that holds the last part
  DWORD vol = 0;
};

Result<Held> holdBase(const fs::path& base) {
  Held held;
  Handle b(CreateFileW(base.c_str(), FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES, kShareNoDelete,
                       nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
  if (!b.ok()) return fail(werr("open " + base.string()));
  BY_HANDLE_FILE_INFORMATION i{};
  if (!info(b, i)) return fail(werr("stat " + base.string()));
  held.vol = i.dwVolumeSerialNumber;
  held.folders.push_back(std::move(b));
  held.dir = base;
  return held;
}

Result<Held> walkTo(const fs::path& base, const std::vector<std::string>& parts) {
  auto held = holdBase(base);
  if (!held) return fail(held.error());
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    fs::path next = held->dir / fs::path(std::u8string(parts[i].begin(), parts[i].end()));
    auto h = holdFolder(next, held->vol);
    if (!h) return fail(h.error());
    held->folders.push_back(std::move(*h));
    held->dir = next;
  }
  return held;
}

fs::path child(const fs::path& dir, const std::string& name) {
  return dir / fs::path(std::u8string(name.begin(), name.end()));
}

bool deleteByHandle(const Handle& h) {
  FILE_DISPOSITION_INFO d{};
  d.DeleteFile = TRUE;
  return SetFileInformationByHandle(h.h, FileDispositionInfo, &d, sizeof d) != FALSE;
}

bool removeAt(const fs::path& p, DWORD vol, int depth,
              const std::function<bool(const fs::path&)>& inUse) {
  Handle h = openNoFollow(p, DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  if (!h.ok()) return false;
  BY_HANDLE_FILE_INFORMATION i{};
  if (!info(h, i)) return false;
  if (i.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) return deleteByHandle(h);  // the link
  if (!(i.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)) {
    if (inUse && inUse(p)) return false;
    if (i.dwFileAttributes & FILE_ATTRIBUTE_READONLY) {
      FILE_BASIC_INFO b{};
      b.FileAttributes = (i.dwFileAttributes & ~FILE_ATTRIBUTE_READONLY) | FILE_ATTRIBUTE_NORMAL;
      SetFileInformationByHandle(h.h, FileBasicInfo, &b, sizeof b);
    }
    return deleteByHandle(h);
  }
  if (i.dwVolumeSerialNumber != vol || depth >= kMaxDepth) return false;
  h = Handle();
  bool all = true;
  {
    auto held = holdFolder(p, vol);
    if (!held) return false;
    std::vector<fs::path> kids;
    WIN32_FIND_DATAW fd{};
    HANDLE f = FindFirstFileW((p / L"*").c_str(), &fd);
    if (f != INVALID_HANDLE_VALUE) {
      do {
        std::wstring n = fd.cFileName;
        if (n != L"." && n != L"..") kids.push_back(p / n);
      } while (FindNextFileW(f, &fd));
      FindClose(f);
    }
    for (const auto& k : kids) all = removeAt(k, vol, depth + 1, inUse) && all;
  }
  if (!all) return false;
  Handle d = openNoFollow(p, DELETE | FILE_READ_ATTRIBUTES,
                          FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE);
  BY_HANDLE_FILE_INFORMATION again{};
  if (!d.ok() || !info(d, again) || (again.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) ||
      !(again.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
    return false;
  return deleteByHandle(d);
}

}  // namespace

static Status makeFolder(const fs::path& base, std::string_view name, const std::string& part) {
  auto held = holdBase(base);
  if (!held) return fail(held.error());
  fs::path p = child(base, part);
  if (!CreateDirectoryW(p.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
    return fail(werr("create " + std::string(name)));
  auto h = holdFolder(p, held->vol);
  if (!h) return fail(h.error());
  return ok();
}

static Status writeParts(const fs::path& base, std::string_view rel,
                         const std::vector<std::string>& parts, std::string_view bytes, int mode) {
  (void)mode;
  auto held = walkTo(base, parts);
  if (!held) return fail(held.error());
  fs::path target = child(held->dir, parts.back());
  fs::path tmp = child(held->dir, "." + parts.back() + "." + randomSuffix() + ".tmp");
  {
    Handle h(CreateFileW(tmp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                         FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!h.ok()) return fail(werr("create " + std::string(rel)));
    size_t done = 0;
    while (done < bytes.size()) {
      DWORD n = 0, want = DWORD(std::min<size_t>(bytes.size() - done, 1u << 20));
      if (!WriteFile(h.h, bytes.data() + done, want, &n, nullptr) || n == 0) {
        std::string e = werr("write " + std::string(rel));
        h = Handle();
        DeleteFileW(tmp.c_str());
        return fail(e);
      }
      done += n;
    }
    FlushFileBuffers(h.h);
  }
  // Replaces what has the name (a link itself, not its target); a folder refuses.
  if (!MoveFileExW(tmp.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING)) {
    std::string e = werr("write " + std::string(rel));
    DeleteFileW(tmp.c_str());
    return fail(e);
  }
  return ok();
}

static Result<std::string> readParts(const fs::path& base, std::string_view rel,
                                     const std::vector<std::string>& parts, size_t maxBytes) {
  auto held = walkTo(base, parts);
  if (!held) return fail(held.error());
  fs::path p = child(held->dir, parts.back());
  Handle h = openNoFollow(p, GENERIC_READ, FILE_SHARE_READ);
  if (!h.ok()) return fail(werr("open " + std::string(rel)));
  BY_HANDLE_FILE_INFORMATION i{};
  if (!info(h, i)) return fail(werr("stat " + std::string(rel)));
  if (i.dwFileAttributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY))
    return fail(std::string(rel) + ": not a file");
  if (i.dwVolumeSerialNumber != held->vol) return fail(std::string(rel) + ": on another volume");
  if (GetFileType(h.h) != FILE_TYPE_DISK) return fail(std::string(rel) + ": not a file");
  uint64_t size = (uint64_t(i.nFileSizeHigh) << 32) | i.nFileSizeLow;
  if (size > maxBytes) return fail(std::string(rel) + ": too large");
  std::string data;
  char buf[65536];
  for (;;) {
    DWORD got = 0;
    if (!ReadFile(h.h, buf, sizeof buf, &got, nullptr))
      return fail(werr("read " + std::string(rel)));
    if (got == 0) break;
    if (data.size() + got > maxBytes) return fail(std::string(rel) + ": too large");
    data.append(buf, got);
  }
  return data;
}

Result<int> clearFolder(const fs::path& folder, const std::function<bool(const fs::path&)>& inUse) {
  auto held = holdBase(folder);
  if (!held) return fail(held.error());
  std::vector<fs::path> kids;
  WIN32_FIND_DATAW fd{};
  HANDLE f = FindFirstFileW((folder / L"*").c_str(), &fd);
  if (f == INVALID_HANDLE_VALUE) return fail(werr("list " + folder.string()));
  do {
    std::wstring n = fd.cFileName;
    if (n != L"." && n != L"..") kids.push_back(folder / n);
  } while (FindNextFileW(f, &fd));
  FindClose(f);
  int removed = 0;
  for (const auto& k : kids)
    if (removeAt(k, held->vol, 0, inUse)) ++removed;
  return removed;
}

#endif

Result<std::string> readBelow(const fs::path& base, std::string_view rel, size_t maxBytes) {
  auto parts = relativeParts(rel);
  if (!parts) return fail("path outside the folder");
  return readParts(base, rel, *parts, maxBytes);
}

Status writeBelow(const fs::path& base, std::string_view rel, std::string_view bytes, int mode) {
  auto parts = relativeParts(rel);
  if (!parts) return fail("path outside the folder");
  return writeParts(base, rel, *parts, bytes, mode);
}

Status makeFolderIn(const fs::path& base, std::string_view name) {
  auto parts = relativeParts(name);
  if (!parts || parts->size() != 1) return fail("not a plain folder name");
  return makeFolder(base, name, (*parts)[0]);
}

}  // namespace tulvo::safedir
