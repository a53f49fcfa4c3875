#ifdef _WIN32
#include "core/png_wic.hpp"

// clang-format off: Windows headers must come in this order.
#include <windows.h>
#include <objbase.h>
#include <wincodec.h>
// clang-format on

#include <algorithm>

namespace tulvo::wic {
namespace {

template <class T>
struct Com {
  T* p = nullptr;
  ~Com() {
    if (p) p->Release();
  }
  T** out() { return &p; }
  T* operator->() const { return p; }
};

// COM for this call on whatever thread it runs: joins the thread's apartment when it has one.
struct ComScope {
  HRESULT hr = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  ~ComScope() {
    if (SUCCEEDED(hr)) CoUninitialize();
  }
};

bool factory(Com<IWICImagingFactory>& f) {
  return SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                    IID_IWICImagingFactory, reinterpret_cast<void**>(f.out())));
}

// The bytes an encoder wrote into a memory stream.
Result<std::string> streamBytes(IStream* stream, const std::string& what) {
  HGLOBAL mem = nullptr;
  STATSTG st{};
  if (FAILED(GetHGlobalFromStream(stream, &mem)) || FAILED(stream->Stat(&st, STATFLAG_NONAME)))
    return fail(what + ": encoding failed");
  const void* data = GlobalLock(mem);
  if (!data) return fail(what + ": encoding failed");
  std::string out(static_cast<const char*>(data), size_t(st.cbSize.QuadPart));
  GlobalUnlock(mem);
  return out;
}

}  // namespace

Result<std::string> encodePng(int width, int height, const uint8_t* rgba, bool withAlpha) {
  if (width <= 0 || height <= 0) return fail("png: bad image size");
  ComScope com;
  Com<IWICImagingFactory> f;
  if (!factory(f)) return fail("png: imaging component unavailable");
  // Rows in the encoder's byte order: blue, green, red (, alpha).
  const size_t n = size_t(width) * size_t(height), bpp = withAlpha ? 4 : 3;
  std::vector<uint8_t> px(n * bpp);
  for (size_t i = 0; i < n; ++i) {
    px[i * bpp] = rgba[i * 4 + 2];
    px[i * bpp + 1] = rgba[i * 4 + 1];
    px[i * bpp + 2] = rgba[i * 4];
    if (withAlpha) px[i * bpp + 3] = rgba[i * 4 + 3];
  }
  Com<IStream> stream;
  Com<IWICBitmapEncoder> enc;
  Com<IWICBitmapFrameEncode> frame;
  WICPixelFormatGUID format =
      withAlpha ? GUID_WICPixelFormat32bppBGRA : GUID_WICPixelFormat24bppBGR;
  const UINT stride = UINT(size_t(width) * bpp);
  if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, stream.out())) ||
      FAILED(f->CreateEncoder(GUID_ContainerFormatPng, nullptr, enc.out())) ||
      FAILED(enc->Initialize(stream.p, WICBitmapEncoderNoCache)) ||
      FAILED(enc->CreateNewFrame(frame.out(), nullptr)) || FAILED(frame->Initialize(nullptr)) ||
      FAILED(frame->SetSize(UINT(width), UINT(height))) || FAILED(frame->SetPixelFormat(&format)) ||
      !IsEqualGUID(format,
                   withAlpha ? GUID_WICPixelFormat32bppBGRA : GUID_WICPixelFormat24bppBGR) ||
      FAILED(frame->WritePixels(UINT(height), stride, UINT(px.size()), px.data())) ||
      FAILED(frame->Commit()) || FAILED(enc->Commit()))
    return fail("png: encoding failed");
  return streamBytes(stream.p, "png");
}

namespace {

// Frame 0 of an image in `container` (PNG, JPEG) as straight-alpha RGBA.
Result<Pixels> decodeAs(std::string_view bytes, uint64_t maxPixels, const GUID& container,
                        const std::string& what) {
  if (bytes.size() < 8 || bytes.size() > 0xFFFFFFFFu)
    return fail(what + ": not a " + what + " file");
  ComScope com;
  Com<IWICImagingFactory> f;
  if (!factory(f)) return fail(what + ": imaging component unavailable");
  Com<IWICStream> stream;
  Com<IWICBitmapDecoder> dec;
  Com<IWICBitmapFrameDecode> frame;
  GUID found{};
  if (FAILED(f->CreateStream(stream.out())) ||
      FAILED(stream->InitializeFromMemory(reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data())),
                                          DWORD(bytes.size()))) ||
      FAILED(f->CreateDecoderFromStream(stream.p, nullptr, WICDecodeMetadataCacheOnDemand,
                                        dec.out())) ||
      FAILED(dec->GetContainerFormat(&found)) || !IsEqualGUID(found, container))
    return fail(what + ": not a " + what + " file");
  UINT w = 0, h = 0;
  if (FAILED(dec->GetFrame(0, frame.out())) || FAILED(frame->GetSize(&w, &h)) || w == 0 || h == 0 ||
      uint64_t(w) * h > maxPixels)
    return fail(what + ": bad or too large image");
  Com<IWICFormatConverter> conv;
  Pixels out;
  out.width = int(w);
  out.height = int(h);
  out.rgba.assign(size_t(w) * h * 4, 0);
  if (FAILED(f->CreateFormatConverter(conv.out())) ||
      FAILED(conv->Initialize(frame.p, GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone,
                              nullptr, 0.0, WICBitmapPaletteTypeCustom)) ||
      FAILED(conv->CopyPixels(nullptr, w * 4, UINT(out.rgba.size()), out.rgba.data())))
    return fail(what + ": decoding failed");
  for (size_t i = 0; i < out.rgba.size(); i += 4) std::swap(out.rgba[i], out.rgba[i + 2]);
  return out;
}

}  // namespace

Result<Pixels> decodePng(std::string_view png, uint64_t maxPixels) {
  return decodeAs(png, maxPixels, GUID_ContainerFormatPng, "png");
}

Result<Pixels> decodeJpeg(std::string_view jpeg, uint64_t maxPixels) {
  return decodeAs(jpeg, maxPixels, GUID_ContainerFormatJpeg, "jpeg");
}

Result<std::string> encodeJpeg(int width, int height, const uint8_t* rgba, int quality) {
  if (width <= 0 || height <= 0) return fail("jpeg: bad image size");
  ComScope com;
  Com<IWICImagingFactory> f;
  if (!factory(f)) return fail("jpeg: imaging component unavailable");
  const size_t n = size_t(width) * size_t(height);
  std::vector<uint8_t> px(n * 3);
  for (size_t i = 0; i < n; ++i) {
    px[i * 3] = rgba[i * 4 + 2];
    px[i * 3 + 1] = rgba[i * 4 + 1];
    px[i * 3 + 2] = rgba[i * 4];
  }
  Com<IStream> stream;
  Com<IWICBitmapEncoder> enc;
  Com<IWICBitmapFrameEncode> frame;
  Com<IPropertyBag2> options;
  WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
  if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, stream.out())) ||
      FAILED(f->CreateEncoder(GUID_ContainerFormatJpeg, nullptr, enc.out())) ||
      FAILED(enc->Initialize(stream.p, WICBitmapEncoderNoCache)) ||
      FAILED(enc->CreateNewFrame(frame.out(), options.out())))
    return fail("jpeg: encoding failed");
  PROPBAG2 name{};
  name.pstrName = const_cast<LPOLESTR>(L"ImageQuality");
  VARIANT value;
  VariantInit(&value);
  value.vt = VT_R4;
  value.fltVal = float(std::clamp(quality, 1, 100)) / 100.0f;
  if (FAILED(options->Write(1, &name, &value))) return fail("jpeg: cannot set the quality");
  if (FAILED(frame->Initialize(options.p)) || FAILED(frame->SetSize(UINT(width), UINT(height))) ||
      FAILED(frame->SetPixelFormat(&format)) || !IsEqualGUID(format, GUID_WICPixelFormat24bppBGR) ||
      FAILED(frame->WritePixels(UINT(height), UINT(width * 3), UINT(px.size()), px.data())) ||
      FAILED(frame->Commit()) || FAILED(enc->Commit()))
    return fail("jpeg: encoding failed");
  return streamBytes(stream.p, "jpeg");
}

}  // namespace tulvo::wic
#endif
