// Any bytes as settings.json: decoding never crashes, and settings that decode are written and
// read back unchanged (a save followed by a start keeps every field).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "base/settings.hpp"

using namespace tulvo;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  // Parsed the way a start reads the file: nesting bounded.
  auto j = parseJsonBounded(text);
  if (!j) return 0;
  auto s = settingsFromJson(*j, Settings{});
  if (!s) return 0;
  std::string saved = settingsToJson(*s).dump(2, ' ', false, json::error_handler_t::replace);
  auto again = parseJsonBounded(saved);
  if (!again) std::abort();
  auto back = settingsFromJson(*again, Settings{});
  if (!back || !(*back == *s)) std::abort();
  return 0;
}
