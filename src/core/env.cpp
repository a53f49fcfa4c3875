#include "core/env.hpp"

#include <cstdlib>

namespace tulvo {

std::string envOr(const char* name, std::string_view fallback) {
  const char* v = std::getenv(name);
  return v && *v ? std::string(v) : std::string(fallback);
}

}  // namespace tulvo
