// Shortcut files of any content: the reader finds a target only inside the file, without a NUL,
// ending in ".exe".
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "core/strutil.hpp"
#include "search/appicon.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto target = tulvo::search::lnkTargetFromBytes(bytes);
  if (!target) return 0;
  if (target->find('\0') != std::string::npos) std::abort();
  if (!tulvo::toLowerAscii(*target).ends_with(".exe")) std::abort();
  if (bytes.find(*target) == std::string_view::npos) std::abort();
  return 0;
}
