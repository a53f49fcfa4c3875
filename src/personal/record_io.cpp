#include "personal/record_io.hpp"

#include <system_error>

#include "core/fileutil.hpp"

namespace tulvo::personal {

namespace fs = std::filesystem;

Result<std::string> readStoreFile(const fs::path& path, uintmax_t maxBytes) {
  std::error_code ec;
  // A missing file is named the way the stores report it.
  static_cast<void>(fs::file_size(path, ec));
  if (ec) return fail("open " + path.string() + ": " + ec.message());
  return readFile(path, maxBytes);
}

std::optional<json> parseJson(std::string_view text) {
  auto j = parseJsonBounded(text);
  if (!j) return std::nullopt;
  return std::move(*j);
}

Status writeStoreJson(const fs::path& path, const json& value, int indent, int mode) {
  std::string text;
  try {
    text = value.dump(indent, ' ', false, json::error_handler_t::replace);
  } catch (const std::exception& e) {
    return fail("encode " + path.filename().string() + ": " + e.what());
  }
  return atomicWriteFile(path, text, mode);
}

std::string IdSequence::next(int64_t nowMillis) {
  int64_t ms = last_ == INT64_MIN || nowMillis > last_ ? nowMillis : last_ + 1;
  last_ = ms;
  return prefix_ + std::to_string(ms);
}

void IdSequence::observe(std::string_view id) {
  if (id.size() <= prefix_.size() || id.substr(0, prefix_.size()) != prefix_) return;
  std::string_view digits = id.substr(prefix_.size());
  int64_t v = 0;
  for (char c : digits) {
    if (c < '0' || c > '9' || v > (INT64_MAX - (c - '0')) / 10) return;
    v = v * 10 + (c - '0');
  }
  if (v > INT64_MAX / 2) return;  // not a time: following it would leave no room above
  if (last_ == INT64_MIN || v > last_) last_ = v;
}

std::optional<json> readStoreJson(const fs::path& path) {
  auto data = readStoreFile(path);
  if (!data) {
    std::error_code ec;
    if (fs::exists(path, ec))
      keepCorruptCopy(path);  // unreadable or oversized: not ours to overwrite
    return std::nullopt;
  }
  auto parsed = parseJson(*data);
  if (!parsed) keepCorruptCopy(path);
  return parsed;
}

}  // namespace tulvo::personal
