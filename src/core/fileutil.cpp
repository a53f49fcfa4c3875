#include "core/fileutil.hpp"

#include <fstream>
#include <system_error>

namespace tulvo {

namespace fs = std::filesystem;

Result<std::string> readFile(const fs::path& path) {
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

Status writeFile(const fs::path& path, std::string_view bytes, int mode) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return fail("open " + path.string() + ": cannot write");
  // Narrow the mode before any byte is written, so an owner-only file is never readable by others.
  std::error_code ec;
  fs::permissions(path, fs::perms(mode) & fs::perms::mask, fs::perm_options::replace, ec);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  out.flush();
  if (!out) return fail("write " + path.string() + ": I/O error");
  out.close();
  return ok();
}

Status atomicWriteFile(const fs::path& path, std::string_view bytes, int mode) {
  fs::path tmp = path;
  tmp += ".tmp";
  if (auto st = writeFile(tmp, bytes, mode); !st) return st;
  std::error_code ec;
  fs::rename(tmp, path, ec);
  if (ec) return fail("rename " + tmp.string() + ": " + ec.message());
  return ok();
}

}  // namespace tulvo
