#include "core/fileutil.hpp"

#include <fstream>
#include <system_error>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#endif

namespace tulvo {

namespace fs = std::filesystem;

Result<std::string> readFile(const fs::path& path) {
  std::error_code ec;
  if (fs::is_directory(path, ec)) return fail("read " + path.string() + ": is a folder");
  std::ifstream in(path, std::ios::binary);
  if (!in) return fail("open " + path.string() + ": cannot read");
  std::string data;
  in.seekg(0, std::ios::end);
  auto size = in.tellg();
  if (size > 0) {
    data.resize(size_t(size));
    in.seekg(0);
    in.read(data.data(), size);
    data.resize(size_t(in.gcount()));
  } else {
    // Not seekable or empty: read as a stream.
    in.clear();
    in.seekg(0);
    data.assign(std::istreambuf_iterator<char>(in), {});
  }
  if (in.bad()) return fail("read " + path.string() + ": I/O error");
  return data;
}

#ifndef _WIN32
// The file gets its mode at creation (a 0600 store is never readable by others, even briefly)
// and reaches the disk before the caller renames it into place.
Status writeFile(const fs::path& path, std::string_view bytes, int mode) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return fail("open " + path.string() + ": " + std::strerror(errno));
  ::fchmod(fd, mode_t(mode));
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
  if (::fsync(fd) != 0 && errno != EINVAL) {
    int e = errno;
    ::close(fd);
    return fail("sync " + path.string() + ": " + std::strerror(e));
  }
  if (::close(fd) != 0) return fail("close " + path.string() + ": " + std::strerror(errno));
  return ok();
}
#else
Status writeFile(const fs::path& path, std::string_view bytes, int mode) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return fail("open " + path.string() + ": cannot write");
  out.write(bytes.data(), std::streamsize(bytes.size()));
  out.flush();
  if (!out) return fail("write " + path.string() + ": I/O error");
  out.close();
  std::error_code ec;
  fs::permissions(path, fs::perms(mode) & fs::perms::mask, fs::perm_options::replace, ec);
  return ok();
}
#endif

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
  fs::path tmp = path;
  tmp += ".tmp";
  std::error_code ec;
  // A failed write (full disk, size limit) must not leave a partial or empty .tmp behind.
  if (auto st = writeFile(tmp, bytes, mode); !st) {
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
