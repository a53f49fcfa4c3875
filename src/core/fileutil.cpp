#include "core/fileutil.hpp"

#include <fstream>
#include <system_error>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace tulvo {

namespace fs = std::filesystem;

Result<std::string> readFile(const fs::path& path, uintmax_t maxBytes) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) return fail("read " + path.string() + ": is a folder");
  // stdio rather than a stream: a filebuf throws on a read error, fread reports it.
  std::FILE* f = openFile(path, "rb");
  if (!f) return fail("open " + path.string() + ": cannot read");
  std::string data;
  // The size is a hint only (files under /proc say 0): the reading loop decides.
  if (auto size = fs::file_size(path, ec); !ec && size > 0) {
    if (size > maxBytes) {
      std::fclose(f);
      return fail("read " + path.string() + ": file too large");
    }
    data.reserve(size_t(size));
  }
  char buf[16384];
  size_t n = 0;
  bool tooLarge = false;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
    if (n > maxBytes - data.size()) {  // data never passes maxBytes
      tooLarge = true;
      break;
    }
    data.append(buf, n);
  }
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (tooLarge) return fail("read " + path.string() + ": file too large");
  if (failed) return fail("read " + path.string() + ": I/O error");
  return data;
}

std::string readFileOrEmpty(const fs::path& path, uintmax_t maxBytes) {
  return readFile(path, maxBytes).value_or("");
}

#ifndef _WIN32
// The file gets its mode at creation (a 0600 store is never readable by others, even briefly)
// and reaches the disk before the caller renames it into place.
namespace {
// `fresh`: the file must not exist yet and is never reached through a link.
Status writeChunks(const fs::path& path, const ChunkSource& next, int mode, bool fresh) {
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (fresh ? O_EXCL | O_NOFOLLOW : O_TRUNC);
  int fd = ::open(path.c_str(), flags, mode);
  if (fd < 0) return fail("open " + path.string() + ": " + std::strerror(errno));
  ::fchmod(fd, mode_t(mode));
  std::string_view bytes;
  while (true) {
    bytes = {};
    if (!next(bytes)) {
      ::close(fd);
      return fail("write " + path.string() + ": content failed");
    }
    if (bytes.empty()) break;
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        int e = errno;
        ::close(fd);
        return fail("write " + path.string() + ": " + std::strerror(e));
      }
      done += size_t(n);
    }
  }
  if (::fsync(fd) != 0 && errno != EINVAL) {
    int e = errno;
    ::close(fd);
    return fail("sync " + path.string() + ": " + std::strerror(e));
  }
  if (::close(fd) != 0) return fail("close " + path.string() + ": " + std::strerror(errno));
  return ok();
}
}  // namespace
#else
namespace {
Status writeChunks(const fs::path& path, const ChunkSource& next, int mode, bool /*fresh*/) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return fail("open " + path.string() + ": cannot write");
  std::string_view bytes;
  while (true) {
    bytes = {};
    if (!next(bytes)) return fail("write " + path.string() + ": content failed");
    if (bytes.empty()) break;
    out.write(bytes.data(), std::streamsize(bytes.size()));
    if (!out) return fail("write " + path.string() + ": I/O error");
  }
  out.flush();
  if (!out) return fail("write " + path.string() + ": I/O error");
  out.close();
  std::error_code ec;
  fs::permissions(path, fs::perms(mode) & fs::perms::mask, fs::perm_options::replace, ec);
  return ok();
}
}  // namespace
#endif

Status writeFile(const fs::path& path, std::string_view bytes, int mode) {
  bool given = false;
  return writeChunks(
      path,
      [&](std::string_view& chunk) {
        if (!given) chunk = bytes;
        given = true;
        return true;
      },
      mode, false);
}

std::string pathUtf8(const fs::path& p) {
#ifdef _WIN32
  auto u = p.u8string();
  return std::string(u.begin(), u.end());
#else
  return p.string();
#endif
}

fs::path utf8Path(std::string_view text) {
#ifdef _WIN32
  return fs::path(std::u8string(text.begin(), text.end()));
#else
  return fs::path(std::string(text));
#endif
}

std::FILE* openFile(const fs::path& path, const char* mode) {
#ifdef _WIN32
  std::string m(mode);
  if (auto x = m.find('x'); x != std::string::npos) {
    // The C runtime has no "x": an exclusive create, then a stream on it.
    m.erase(x, 1);
    int fd = _wopen(path.c_str(), _O_WRONLY | _O_CREAT | _O_EXCL | _O_BINARY, _S_IREAD | _S_IWRITE);
    if (fd < 0) return nullptr;
    std::FILE* f = _fdopen(fd, m.c_str());
    if (!f) _close(fd);
    return f;
  }
  return _wfopen(path.c_str(), std::wstring(m.begin(), m.end()).c_str());
#else
  return std::fopen(path.c_str(), mode);
#endif
}

fs::path keepCorruptCopy(const fs::path& path) {
  std::error_code ec;
  for (int n = 0; n < 100; ++n) {
    fs::path aside = path;
    aside += n == 0 ? std::string(".corrupt") : ".corrupt." + std::to_string(n);
    if (fs::exists(aside, ec) || ec) continue;
    fs::rename(path, aside, ec);
    return ec ? fs::path() : aside;
  }
  return {};  // a hundred damaged copies already: leave this one where it is
}

Status atomicWriteFile(const fs::path& path, std::string_view bytes, int mode) {
  bool given = false;
  return atomicWriteFileChunks(
      path,
      [&](std::string_view& chunk) {
        if (!given) chunk = bytes;
        given = true;
        return true;
      },
      mode);
}

Status atomicWriteFileChunks(const fs::path& path, const ChunkSource& next, int mode) {
  fs::path tmp = path;
  tmp += ".tmp";
  std::error_code ec;
  // A leftover .tmp (or a link planted under that name) goes first: the new one is created
  // fresh, so the bytes can never be written through a link to somewhere else.
  if (auto st = fs::symlink_status(tmp, ec); !ec && st.type() != fs::file_type::directory)
    fs::remove(tmp, ec);
  // A failed write (full disk, size limit) must not leave a partial or empty .tmp behind.
  if (auto st = writeChunks(tmp, next, mode, true); !st) {
    fs::remove(tmp, ec);
    return st;
  }
  fs::rename(tmp, path, ec);
  if (ec) {
    std::string err = "rename " + tmp.string() + ": " + ec.message();
    fs::remove(tmp, ec);
    return fail(err);
  }
  return ok();
}

}  // namespace tulvo
