#include "core/json_fields.hpp"

#include <limits>

namespace tulvo {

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

bool readStringOrEmpty(const json& obj, const char* key, std::string& out) {
  out.clear();
  bool bad = false;
  readString(obj, key, out, bad);
  return !bad;
}

}  // namespace tulvo
