#include "platform/win32/image_decoder.h"

// These need <windows.h> before them.
// clang-format off
#include "platform/win32/windows_api.h"
#include <objbase.h>
#include <wincodec.h>
// clang-format on

#include <new>
#include <string>

namespace corvane::platform {
namespace {

// A COM interface pointer, released when it goes.
template <typename T>
class Com {
 public:
  Com() = default;
  ~Com() {
    if (p_ != nullptr) p_->Release();
  }
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;
  T* operator->() const { return p_; }
  T* get() const { return p_; }
  T** out() { return &p_; }

 private:
  T* p_ = nullptr;
};

// COM on the calling thread, for as long as one decode runs.
class ComScope {
 public:
  ComScope() : hr_(::CoInitializeEx(nullptr, COINIT_MULTITHREADED)) {}
  ~ComScope() {
    if (SUCCEEDED(hr_)) ::CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;
  // A thread already in the other apartment model can use WIC all the same.
  bool ok() const { return SUCCEEDED(hr_) || hr_ == RPC_E_CHANGED_MODE; }

 private:
  HRESULT hr_;
};

bool StartsWith(std::string_view data, std::string_view magic) {
  return data.substr(0, magic.size()) == magic;
}

// The prefix of each format's errors, the same as the other decoders give.
const char* FormatName(std::string_view data) {
  if (StartsWith(data, "\x89PNG\r\n\x1a\n")) return "png";
  if (StartsWith(data, "\xFF\xD8")) return "jpeg";
  if (StartsWith(data, "GIF87a") || StartsWith(data, "GIF89a")) return "gif";
  return nullptr;
}

Error Damaged(const char* format, HRESULT hr) {
  char code[16];
  std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
  return MakeError(std::string(format) + ": datos dañados (" + code + ")");
}

// Premultiplies 16-bit straight RGBA in place and notes where the opaque
// white rows at the bottom start.
void Premultiply(raster::DecodedImage& image) {
  const std::size_t row = static_cast<std::size_t>(image.width) * 4;
  image.opaque_white_from = 0;
  for (int y = 0; y < image.height; ++y) {
    std::uint16_t* p = image.rgba.data() + row * y;
    unsigned all = 0xFFFF;
    for (std::size_t x = 0; x < row; x += 4) {
      const std::uint32_t a = p[x + 3];
      if (a != 0xFFFF) {
        for (int c = 0; c < 3; ++c) p[x + c] = static_cast<std::uint16_t>(p[x + c] * a / 0xFFFF);
      }
      all &= p[x] & p[x + 1] & p[x + 2] & p[x + 3];
    }
    if (all != 0xFFFF) image.opaque_white_from = y + 1;
  }
}

// Copies the frame's pixels as 16-bit straight RGBA. Converters that cannot
// give 16 bits a channel give 8, widened by × 257 as the other decoders do.
HRESULT CopyRgba16(IWICImagingFactory* factory, IWICBitmapFrameDecode* frame, raster::DecodedImage& image) {
  const UINT width = static_cast<UINT>(image.width);
  Com<IWICFormatConverter> wide;
  HRESULT hr = factory->CreateFormatConverter(wide.out());
  if (FAILED(hr)) return hr;
  hr = wide->Initialize(frame, GUID_WICPixelFormat64bppRGBA, WICBitmapDitherTypeNone, nullptr, 0.0,
                        WICBitmapPaletteTypeCustom);
  if (SUCCEEDED(hr)) {
    return wide->CopyPixels(nullptr, width * 8, static_cast<UINT>(image.rgba.size() * 2),
                            reinterpret_cast<BYTE*>(image.rgba.data()));
  }
  Com<IWICFormatConverter> narrow;
  if (FAILED(hr = factory->CreateFormatConverter(narrow.out()))) return hr;
  hr = narrow->Initialize(frame, GUID_WICPixelFormat32bppRGBA, WICBitmapDitherTypeNone, nullptr, 0.0,
                          WICBitmapPaletteTypeCustom);
  if (FAILED(hr)) return hr;
  std::vector<BYTE> rgba8(image.rgba.size());
  hr = narrow->CopyPixels(nullptr, width * 4, static_cast<UINT>(rgba8.size()), rgba8.data());
  if (FAILED(hr)) return hr;
  for (std::size_t i = 0; i < rgba8.size(); ++i) image.rgba[i] = static_cast<std::uint16_t>(rgba8[i] * 257u);
  return S_OK;
}

Result<raster::DecodedImage> DecodeFirstFrame(std::string_view data, const char* format, std::uint64_t max_pixels) {
  Com<IWICImagingFactory> factory;
  HRESULT hr = ::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_IWICImagingFactory, reinterpret_cast<void**>(factory.out()));
  if (FAILED(hr)) return MakeError("imagen: WIC no está disponible");
  Com<IWICStream> stream;
  if (FAILED(hr = factory->CreateStream(stream.out()))) return Damaged(format, hr);
  hr = stream->InitializeFromMemory(reinterpret_cast<BYTE*>(const_cast<char*>(data.data())),
                                    static_cast<DWORD>(data.size()));
  if (FAILED(hr)) return Damaged(format, hr);
  Com<IWICBitmapDecoder> decoder;
  hr = factory->CreateDecoderFromStream(stream.get(), nullptr, WICDecodeMetadataCacheOnDemand, decoder.out());
  if (FAILED(hr)) return Damaged(format, hr);
  Com<IWICBitmapFrameDecode> frame;
  if (FAILED(hr = decoder->GetFrame(0, frame.out()))) return Damaged(format, hr);
  UINT width = 0;
  UINT height = 0;
  if (FAILED(hr = frame->GetSize(&width, &height))) return Damaged(format, hr);
  // Refused from the frame's size, before any pixel is decoded.
  if (Status s = CheckPixelCount(width, height, max_pixels); !s.ok()) return s.error();
  if (width == 0 || height == 0) return Damaged(format, E_FAIL);

  raster::DecodedImage image;
  image.width = static_cast<int>(width);
  image.height = static_cast<int>(height);
  image.rgba.assign(static_cast<std::size_t>(width) * height * 4, 0);
  if (FAILED(hr = CopyRgba16(factory.get(), frame.get(), image))) return Damaged(format, hr);
  Premultiply(image);
  return image;
}

class WicImageDecoder final : public ImageDecoder {
 public:
  Result<raster::DecodedImage> Decode(std::string_view data, std::uint64_t max_pixels) override {
    const char* format = FormatName(data);
    if (format == nullptr) return MakeError("imagen: formato desconocido (se admiten PNG, JPEG y GIF)");
    // WIC reads from a stream of at most 4 GiB; a message is far smaller.
    if (data.size() > 0xFFFFFFFFu) return Damaged(format, E_INVALIDARG);
    ComScope com;
    if (!com.ok()) return MakeError("imagen: WIC no está disponible");
    try {
      return DecodeFirstFrame(data, format, max_pixels);
    } catch (const std::bad_alloc&) {
      return MakeError("imagen: no hay memoria para decodificarla");
    }
  }
};

}  // namespace

std::unique_ptr<ImageDecoder> MakeWicImageDecoder() { return std::make_unique<WicImageDecoder>(); }

}  // namespace corvane::platform
