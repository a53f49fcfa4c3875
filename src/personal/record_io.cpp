#include "personal/record_io.hpp"

#include <limits>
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

bool readString(const json& obj, const char* key, std::string& out, bool& bad) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return false;
  if (!it->is_string()) {
    bad = true;
    return false;
  }
  out = it->get<std::string>();
  return true;
}

bool readInt64(const json& obj, const char* key, int64_t& out, bool& bad) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return false;
  if (it->is_number_unsigned()) {
    auto u = it->get<uint64_t>();
    if (u > uint64_t(std::numeric_limits<int64_t>::max())) {
      bad = true;
      return false;
    }
    out = int64_t(u);
    return true;
  }
  if (it->is_number_integer()) {
    out = it->get<int64_t>();
    return true;
  }
  bad = true;
  return false;
}

bool readBool(const json& obj, const char* key, bool& out, bool& bad) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return false;
  if (!it->is_boolean()) {
    bad = true;
    return false;
  }
  out = it->get<bool>();
  return true;
}

}  // namespace tulvo::personal
