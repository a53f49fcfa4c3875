#include "tools/imageutils.hpp"

#include <csetjmp>
#include <cstdio>
#include <filesystem>

#ifdef _WIN32
#include "core/png_wic.hpp"
#else
#include <jpeglib.h>
#include <png.h>
#endif

#define STB_IMAGE_RESIZE_IMPLEMENTATION
#define STB_IMAGE_RESIZE_STATIC
#include <stb/stb_image_resize.h>

#include "core/fileutil.hpp"
#include "core/strutil.hpp"

namespace tulvo {

namespace fs = std::filesystem;

#ifdef _WIN32
// Windows decodes and encodes through WIC.
Result<Image> decodeImage(std::string_view b) {
  bool png = b.size() >= 8 && b.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8);
  bool jpeg = b.size() >= 3 && b.substr(0, 3) == std::string_view("\xff\xd8\xff", 3);
  if (!png && !jpeg) return fail("image: unknown format");
  auto px = png ? wic::decodePng(b, uint64_t(1) << 28) : wic::decodeJpeg(b, uint64_t(1) << 28);
  if (!px) return fail(px.error());
  Image out;
  out.width = px->width;
  out.height = px->height;
  out.format = png ? "png" : "jpeg";
  out.rgba = std::move(px->rgba);
  return out;
}

Result<std::string> encodePng(const Image& img) {
  return wic::encodePng(img.width, img.height, img.rgba.data(), true);
}

Result<std::string> encodeJpeg(const Image& img, int quality) {
  return wic::encodeJpeg(img.width, img.height, img.rgba.data(), quality);
}
#else
namespace {

Result<Image> decodePngBytes(std::string_view bytes) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&img, bytes.data(), bytes.size()))
    return fail(std::string("png: ") + img.message);
  img.format = PNG_FORMAT_RGBA;
  Image out;
  out.width = int(img.width);
  out.height = int(img.height);
  out.format = "png";
  out.rgba.resize(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, out.rgba.data(), 0, nullptr)) {
    std::string msg = img.message;
    png_image_free(&img);
    return fail("png: " + msg);
  }
  return out;
}

struct JpegError {
  jpeg_error_mgr mgr;
  jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};
void onJpegError(j_common_ptr c) {
  auto* e = reinterpret_cast<JpegError*>(c->err);
  (*c->err->format_message)(c, e->message);
  longjmp(e->jump, 1);
}

Result<Image> decodeJpegBytes(std::string_view bytes) {
  jpeg_decompress_struct d{};
  JpegError err{};
  d.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = onJpegError;
  Image out;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&d);
    return fail(std::string("jpeg: ") + err.message);
  }
  jpeg_create_decompress(&d);
  jpeg_mem_src(&d, reinterpret_cast<const unsigned char*>(bytes.data()),
               (unsigned long)bytes.size());
  jpeg_read_header(&d, TRUE);
  d.out_color_space = JCS_EXT_RGBA;
  jpeg_start_decompress(&d);
  out.width = int(d.output_width);
  out.height = int(d.output_height);
  out.format = "jpeg";
  out.rgba.resize(size_t(out.width) * out.height * 4);
  while (d.output_scanline < d.output_height) {
    JSAMPROW row = out.rgba.data() + size_t(d.output_scanline) * out.width * 4;
    jpeg_read_scanlines(&d, &row, 1);
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  return out;
}

}  // namespace

Result<Image> decodeImage(std::string_view b) {
  if (b.size() >= 8 && b.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8))
    return decodePngBytes(b);
  if (b.size() >= 3 && uint8_t(b[0]) == 0xFF && uint8_t(b[1]) == 0xD8 && uint8_t(b[2]) == 0xFF)
    return decodeJpegBytes(b);
  return fail("image: unknown format");
}

Result<std::string> encodePng(const Image& img) {
  png_image p{};
  p.version = PNG_IMAGE_VERSION;
  p.width = png_uint_32(img.width);
  p.height = png_uint_32(img.height);
  p.format = PNG_FORMAT_RGBA;
  png_alloc_size_t size = 0;
  if (!png_image_write_to_memory(&p, nullptr, &size, 0, img.rgba.data(), 0, nullptr))
    return fail(std::string("png: ") + p.message);
  std::string out(size, '\0');
  if (!png_image_write_to_memory(&p, out.data(), &size, 0, img.rgba.data(), 0, nullptr))
    return fail(std::string("png: ") + p.message);
  out.resize(size);
  return out;
}

Result<std::string> encodeJpeg(const Image& img, int quality) {
  jpeg_compress_struct c{};
  JpegError err{};
  c.err = jpeg_std_error(&err.mgr);
  err.mgr.error_exit = onJpegError;
  unsigned char* mem = nullptr;
  unsigned long size = 0;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&c);
    std::free(mem);
    return fail(std::string("jpeg: ") + err.message);
  }
  jpeg_create_compress(&c);
  jpeg_mem_dest(&c, &mem, &size);
  c.image_width = JDIMENSION(img.width);
  c.image_height = JDIMENSION(img.height);
  c.input_components = 4;
  c.in_color_space = JCS_EXT_RGBA;
  jpeg_set_defaults(&c);
  jpeg_set_quality(&c, quality, TRUE);
  jpeg_start_compress(&c, TRUE);
  while (c.next_scanline < c.image_height) {
    JSAMPROW row = const_cast<uint8_t*>(img.rgba.data()) + size_t(c.next_scanline) * img.width * 4;
    jpeg_write_scanlines(&c, &row, 1);
  }
  jpeg_finish_compress(&c);
  std::string out(reinterpret_cast<char*>(mem), size);
  jpeg_destroy_compress(&c);
  std::free(mem);
  return out;
}

#endif

Image scaleImage(const Image& src, int w, int h) {
  Image out;
  out.width = w;
  out.height = h;
  out.format = src.format;
  out.rgba.resize(size_t(w) * h * 4);
  stbir_resize_uint8_generic(src.rgba.data(), src.width, src.height, 0, out.rgba.data(), w, h, 0, 4,
                             3, 0, STBIR_EDGE_CLAMP, STBIR_FILTER_CATMULLROM,
                             STBIR_COLORSPACE_LINEAR, nullptr);
  return out;
}

Size fitSize(int w0, int h0, int maxW, int maxH) {
  int w = w0, h = h0;
  if (maxW > 0 && maxW < w0) {
    w = maxW;
    h = int(double(maxW) / double(w0) * double(h0));
  }
  if (maxH > 0 && maxH < h) {
    w = int(double(w) * (double(maxH) / double(h)));
    h = maxH;
  }
  return {w, h};
}

Result<std::string> resizeImage(const std::string& path, int maxWidth, int maxHeight) {
  auto bytes = readFile(path);
  if (!bytes) return fail(bytes.error());
  auto img = decodeImage(*bytes);
  if (!img) return fail("decode: " + img.error());
  Size s = fitSize(img->width, img->height, maxWidth, maxHeight);
  if (s.width == img->width && s.height == img->height) return path;
  if (s.width <= 0 || s.height <= 0) return fail("decode: image too small to scale");
  Image scaled = scaleImage(*img, s.width, s.height);
  fs::path src(path);
  fs::path dst = src.parent_path() / strformat("%s_%dx%d%s", src.stem().string().c_str(), s.width,
                                               s.height, src.extension().string().c_str());
  auto encoded = img->format == "jpeg" ? encodeJpeg(scaled, 90) : encodePng(scaled);
  if (!encoded) return fail(encoded.error());
  // Written beside the target and renamed over it: a link planted at the output name is
  // replaced, never written through.
  if (auto st = atomicWriteFile(dst, *encoded); !st) return fail(st.error());
  return dst.string();
}

}  // namespace tulvo
