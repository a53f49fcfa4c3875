#include "personal/record_io.hpp"

#include <system_error>

#include "core/fileutil.hpp"

namespace tulvo::personal {

namespace fs = std::filesystem;

Result<std::string> readStoreFile(const fs::path& path, uintmax_t maxBytes) {
  std::error_code ec;
  auto size = fs::file_size(path, ec);
  if (ec) return fail("open " + path.string() + ": " + ec.message());
  if (size > maxBytes) return fail("read " + path.string() + ": file too large");
  return readFile(path);
}

std::optional<json> parseJson(std::string_view text) {
  auto j = parseJsonBounded(text);
  if (!j) return std::nullopt;
  return std::move(*j);
}

void keepCorruptCopy(const fs::path& path) {
  std::error_code ec;
  fs::path aside = path;
  aside += ".corrupt";
  fs::rename(path, aside, ec);
}

std::optional<json> readStoreJson(const fs::path& path) {
  auto data = readStoreFile(path);
  if (!data) {
    std::error_code ec;
    if (fs::exists(path, ec)) keepCorruptCopy(path);  // unreadable or oversized: not ours to overwrite
    return std::nullopt;
  }
  auto parsed = parseJson(*data);
  if (!parsed) keepCorruptCopy(path);
  return parsed;
}

}  // namespace tulvo::personal
