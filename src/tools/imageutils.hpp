#pragma once
// Image files: PNG/JPEG decoding and encoding, Catmull-Rom scaling and the resizer behind
// "resize:" actions. Pure and thread-safe.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace tulvo {

struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;  // width × height × 4
  std::string format;         // "png" or "jpeg" when decoded
};

/// PNG or JPEG bytes; errors "image: unknown format" or the codec's message.
Result<Image> decodeImage(std::string_view bytes);
Result<std::string> encodePng(const Image& img);
Result<std::string> encodeJpeg(const Image& img, int quality);
/// The whole image scaled to w × h with Catmull-Rom cubic resampling.
Image scaleImage(const Image& src, int w, int h);

/// The target size for maxima (0 or less: no limit), never larger than the source.
struct Size {
  int width = 0, height = 0;
  bool operator==(const Size&) const = default;
};
Size fitSize(int w0, int h0, int maxWidth, int maxHeight);

/// Writes "<base>_<w>x<h><ext>" next to the source (JPEG quality 90 for a JPEG source, else PNG)
/// and answers its path; the source's own path when no scaling is needed. Errors: the open error,
/// "decode: <cause>", the write or encode error.
Result<std::string> resizeImage(const std::string& path, int maxWidth, int maxHeight);

}  // namespace tulvo
