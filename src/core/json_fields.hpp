#pragma once
// Reading fields of JSON objects from files and web answers, which may be missing, null or of
// another type. Each reader says in its name or here what it makes of a field it cannot use.
#include <cstdint>
#include <string>

#include "core/json.hpp"

namespace tulvo {

/// False when the key is missing or null; false with `bad` set when it holds another type.
bool readString(const json& obj, const char* key, std::string& out, bool& bad);
/// As readString; an integer beyond int64 and any fraction count as another type.
bool readInt64(const json& obj, const char* key, int64_t& out, bool& bad);
bool readBool(const json& obj, const char* key, bool& out, bool& bad);

/// A missing or null field reads as the empty text; false only when it holds another type.
bool readStringOrEmpty(const json& obj, const char* key, std::string& out);

}  // namespace tulvo
