/*
 * Converts bitmaps in the Windows DIB layout to RGBA pixels, and such pixels to and from PNG.
 * decodeDib checks the header fields from readDibHeader before it reads a pixel, and produces rows
 * from top to bottom with straight alpha, the layout encodePng takes and decodePng returns. PNG
 * work goes to the wic helpers on Windows and to libpng elsewhere, where callbacks move the bytes
 * through memory and errors come back as a false result from the setjmp helpers.
 */
#include "personal/dib.hpp"

#ifdef _WIN32
#include "core/png_wic.hpp"
#else
#include <png.h>
#endif

#include <cstdlib>
#include <cstring>

#include "core/strutil.hpp"

namespace tulvo::personal {

namespace {

// Reads little-endian whatever the host's byte order or the alignment: 28 00 00 00 in hex gives
// 40. The cast to uint8_t keeps a negative char from spreading its sign bits. The caller must have
// checked that four bytes are there.
uint32_t rd32(std::string_view b, size_t at) {
  return uint32_t(uint8_t(b[at])) | uint32_t(uint8_t(b[at + 1])) << 8 |
         uint32_t(uint8_t(b[at + 2])) << 16 | uint32_t(uint8_t(b[at + 3])) << 24;
}
uint16_t rd16(std::string_view b, size_t at) {
  return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
}

// Premultiplied to straight, computed as 16-bit values the way image codecs commonly do; values
// above the alpha (not valid premultiplied input) are held at full intensity.
uint8_t unpremultiply(uint8_t c, uint8_t a) {
  // Multiplying by 0x101 widens 0..255 to 0..65535. A colour of 64 under alpha 128 becomes 16448 *
  // 65535 / 32896 = 32767, and its high byte is 127. The largest product, 65535 * 65535, still
  // fits 32 bits. The alpha must not be 0, which decodeDib ensures.
  uint32_t c16 = uint32_t(c) * 0x101, a16 = uint32_t(a) * 0x101;
  uint32_t v = (c16 * 0xffff) / a16;
  if (v > 0xffff) v = 0xffff;
  return uint8_t(v >> 8);
}

#ifndef _WIN32
struct PngSink {
  std::string out;
};

void pngWrite(png_structp png, png_bytep data, png_size_t len) {
  auto* sink = static_cast<PngSink*>(png_get_io_ptr(png));
  sink->out.append(reinterpret_cast<const char*>(data), len);
}
// Nothing to flush in memory, but passed explicitly because libpng's default flush would treat the
// sink as a FILE.
void pngFlush(png_structp) {}

struct PngSource {
  std::string_view in;
  size_t pos = 0;
};

void pngRead(png_structp png, png_bytep data, png_size_t len) {
  auto* src = static_cast<PngSource*>(png_get_io_ptr(png));
  // png_error does not return: it jumps to the setjmp of the running helper, so the copy below is
  // never reached with too few bytes.
  if (src->pos + len > src->in.size()) png_error(png, "truncated PNG");
  std::memcpy(data, src->in.data() + src->pos, len);
  src->pos += len;
}

// libpng reports errors by longjmp; these helpers keep only trivially destructible state
// between setjmp and the calls that may jump.
bool writePngRows(png_structp png, png_infop info, int w, int h, int colorType, png_bytep* rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, colorType, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  return true;
}

bool readPngHeader(png_structp png, png_infop info, png_uint_32* w, png_uint_32* h) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  *w = png_get_image_width(png, info);
  *h = png_get_image_height(png, info);
  // Together these bring palette, gray, 16-bit and alpha-less images to four 8-bit channels, with
  // 255 as the alpha where there was none. The update call must come after them, so that
  // png_get_rowbytes reports the converted row: 10 gray pixels of 8 bits then count 40 bytes.
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xff, PNG_FILLER_AFTER);
  png_read_update_info(png, info);
  return true;
}

bool readPngRows(png_structp png, png_infop info, png_bytep* rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  // Reads on to the end chunk, so a file cut off after its pixel data is refused too.
  png_read_end(png, info);
  return true;
}
#endif

}  // namespace

std::optional<DibHeader> readDibHeader(std::string_view dib) {
  if (dib.size() < 40) return std::nullopt;
  DibHeader h;
  h.size = rd32(dib, 0);
  h.width = int32_t(rd32(dib, 4));
  h.height = int32_t(rd32(dib, 8));
  h.bitCount = rd16(dib, 14);
  h.compression = rd32(dib, 16);
  return h;
}

std::expected<RgbaImage, DibRefusal> decodeDib(std::string_view dib) {
  auto hdr = readDibHeader(dib);
  if (!hdr) return std::unexpected(DibRefusal{});
  if (hdr->compression != 0 && hdr->compression != 3)
    return std::unexpected(
        DibRefusal{strformat("Clipboard: unsupported compression %d", int(hdr->compression))});
  if (hdr->bitCount != 24 && hdr->bitCount != 32)
    return std::unexpected(
        DibRefusal{strformat("Clipboard: unsupported bitCount %d", int(hdr->bitCount))});
  int64_t width = hdr->width;
  // Widened before the absolute value is taken, since the lowest 32-bit height has no positive
  // 32-bit counterpart.
  int64_t height = std::llabs(int64_t(hdr->height));
  // The header comes from another program: bound each factor before any product is formed.
  if (width <= 0 || height == 0 || width > kMaxDibRgbaBytes / 4 / height)
    return std::unexpected(DibRefusal{});

  int64_t offset = hdr->size;
  // With bit fields and a plain 40-byte header, three 4-byte colour masks lie between the header
  // and the pixels; larger headers hold the masks themselves.
  if (hdr->compression == 3 && hdr->size <= 40) offset += 12;
  int64_t b = hdr->bitCount / 8;
  // Stored rows are padded to a multiple of 4 bytes: 5 pixels of 24 bits take 15 bytes and a
  // stride of 16.
  int64_t stride = ((width * b + 3) / 4) * 4;
  int64_t need = offset + stride * height;
  int64_t have = int64_t(dib.size());
  if (have < need)
    return std::unexpected(DibRefusal{strformat("Clipboard: data too small: have %lld, need %lld",
                                                (long long)have, (long long)need)});

  RgbaImage img;
  img.width = int(width);
  img.height = int(height);
  img.rgba.assign(size_t(width * height * 4), 0);
  bool topDown = hdr->height < 0;
  for (int64_t y = 0; y < height; ++y) {
    // A positive height means the bottom row is stored first: with 3 rows, output row 0 comes from
    // stored row 2.
    int64_t row = topDown ? y : height - 1 - y;
    for (int64_t x = 0; x < width; ++x) {
      int64_t src = offset + b * x + row * stride;
      if (src + b > have) continue;  // left fully transparent
      auto at = [&](int64_t k) { return uint8_t(dib[size_t(src + k)]); };
      uint8_t blue = at(0), green = at(1), red = at(2);
      uint8_t alpha = 255;
      if (b == 4) {
        alpha = at(3);
        // 32-bit bitmaps often leave the fourth byte unused at 0, so 0 is read as opaque; this
        // also keeps unpremultiply from dividing by zero.
        if (alpha == 0) alpha = 255;
      }
      uint8_t* px = &img.rgba[size_t((y * width + x) * 4)];
      if (alpha == 255) {
        px[0] = red, px[1] = green, px[2] = blue;
      } else {
        px[0] = unpremultiply(red, alpha), px[1] = unpremultiply(green, alpha),
        px[2] = unpremultiply(blue, alpha);
      }
      px[3] = alpha;
    }
  }
  return img;
}

Result<std::string> encodePng(const RgbaImage& img) {
  if (img.width <= 0 || img.height <= 0 ||
      img.rgba.size() != size_t(img.width) * size_t(img.height) * 4)
    return fail("png: bad image size");
  // A single pixel below 255 keeps the alpha channel for the whole image; otherwise the PNG is
  // written without one.
  bool opaque = true;
  for (size_t i = 3; i < img.rgba.size(); i += 4)
    if (img.rgba[i] != 255) {
      opaque = false;
      break;
    }
#ifdef _WIN32
  return wic::encodePng(img.width, img.height, img.rgba.data(), !opaque);
#else
  int channels = opaque ? 3 : 4;
  std::vector<uint8_t> pixels;
  if (opaque) {
    pixels.resize(size_t(img.width) * size_t(img.height) * 3);
    for (size_t i = 0, j = 0; i < img.rgba.size(); i += 4, j += 3)
      std::memcpy(&pixels[j], &img.rgba[i], 3);
  }
  const uint8_t* base = opaque ? pixels.data() : img.rgba.data();
  // The row pointers reach into pixels or img.rgba, so neither may be resized before the write
  // ends. The const_cast serves libpng's parameter type.
  std::vector<png_bytep> rows(size_t(img.height));
  for (int y = 0; y < img.height; ++y)
    rows[size_t(y)] =
        const_cast<png_bytep>(base + size_t(y) * size_t(img.width) * size_t(channels));

  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return fail("png: out of memory");
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_write_struct(&png, nullptr);
    return fail("png: out of memory");
  }
  PngSink sink;
  png_set_write_fn(png, &sink, pngWrite, pngFlush);
  bool ok = writePngRows(png, info, img.width, img.height,
                         opaque ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA, rows.data());
  // Destroyed before the result is looked at, so success and failure both free the structs.
  png_destroy_write_struct(&png, &info);
  if (!ok) return fail("png: encoding failed");
  return std::move(sink.out);
#endif
}

Result<RgbaImage> decodePng(std::string_view bytes) {
  if (!looksLikePng(bytes)) return fail("png: not a PNG file");
#ifdef _WIN32
  auto px = wic::decodePng(bytes, uint64_t(kMaxDibRgbaBytes));
  if (!px) return fail(px.error());
  return RgbaImage{px->width, px->height, std::move(px->rgba)};
#else
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return fail("png: out of memory");
  png_infop info = png_create_info_struct(png);
  if (!info) {
    png_destroy_read_struct(&png, nullptr, nullptr);
    return fail("png: out of memory");
  }
  PngSource src{bytes, 0};
  png_set_read_fn(png, &src, pngRead);
  png_uint_32 w = 0, h = 0;
  // Bounded per factor first, so the size product below stays far from overflow; the rows must
  // then be exactly the RGBA the buffer is cut for.
  if (!readPngHeader(png, info, &w, &h) || w == 0 || h == 0 || w > uint64_t(kMaxDibRgbaBytes) / h ||
      png_get_rowbytes(png, info) != size_t(w) * 4) {
    png_destroy_read_struct(&png, &info, nullptr);
    return fail("png: bad or too large image");
  }
  RgbaImage img;
  img.width = int(w);
  img.height = int(h);
  img.rgba.assign(size_t(w) * h * 4, 0);
  std::vector<png_bytep> rows(h);
  // libpng decodes straight into img.rgba through these pointers, so the buffer must keep its size
  // until the rows are read.
  for (png_uint_32 y = 0; y < h; ++y) rows[y] = img.rgba.data() + size_t(y) * w * 4;
  bool ok = readPngRows(png, info, rows.data());
  png_destroy_read_struct(&png, &info, nullptr);
  if (!ok) return fail("png: decoding failed");
  return img;
#endif
}

}  // namespace tulvo::personal
