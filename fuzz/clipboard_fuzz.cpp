// Clipboard bytes and stored history records from outside: DIB blocks, stored entries, texts to
// index. None may crash or read out of bounds.
#include <cstddef>
#include <cstdint>
#include <string>

#include "core/json.hpp"
#include "personal/clipboard.hpp"
#include "personal/dib.hpp"
#include "personal/ngram.hpp"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  std::string in(reinterpret_cast<const char*>(data + 1), size - 1);
  switch (data[0] % 3) {
    case 0: {
      auto img = tulvo::personal::decodeDib(in);
      if (img && img->width * img->height <= 4096) (void)tulvo::personal::encodePng(*img);
      (void)tulvo::personal::decodePng(in);
      break;
    }
    case 1: {
      tulvo::json j = tulvo::json::parse(in, nullptr, false);
      if (j.is_array())
        for (const auto& e : j) (void)tulvo::personal::clipboardEntryFromJson(e);
      break;
    }
    default: {
      tulvo::personal::TrigramIndex idx;
      idx.add("a", in, "text");
      idx.add("b", in.substr(0, in.size() / 2), "text");
      (void)idx.search(in.substr(in.size() / 3), 20);
      (void)tulvo::personal::detectTextCategory(in);
      (void)tulvo::personal::isSensitiveContent(in);
      idx.remove("a");
      break;
    }
  }
  return 0;
}
