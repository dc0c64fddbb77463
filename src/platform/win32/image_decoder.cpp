#include "platform/win32/image_decoder.h"

// These need <windows.h> before them.
// clang-format off
#include "platform/win32/windows_api.h"
#include <objbase.h>
#include <wincodec.h>
// clang-format on

#include <algorithm>
#include <new>
#include <string>
#include <vector>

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

// Rows copied from WIC at a time: a band, not the whole picture, is held.
constexpr UINT kBandRows = 64;

// A converter of the frame's pixels to straight RGBA of 16-bit values, or where
// WIC has none for the format, of 8-bit values (widened by × 257 later, as the
// other decoders' are).
HRESULT RgbaConverter(IWICImagingFactory* factory, IWICBitmapFrameDecode* frame,
                      Com<IWICFormatConverter>& out, raster::PixelLayout* layout) {
  HRESULT hr = factory->CreateFormatConverter(out.out());
  if (FAILED(hr)) return hr;
  hr = out->Initialize(frame, GUID_WICPixelFormat64bppRGBA, WICBitmapDitherTypeNone, nullptr, 0.0,
                       WICBitmapPaletteTypeCustom);
  if (SUCCEEDED(hr)) {
    *layout = raster::PixelLayout::kRgba16;
    return hr;
  }
  Com<IWICFormatConverter> narrow;
  if (FAILED(hr = factory->CreateFormatConverter(narrow.out()))) return hr;
  hr = narrow->Initialize(frame, GUID_WICPixelFormat32bppRGBA, WICBitmapDitherTypeNone, nullptr, 0.0,
                          WICBitmapPaletteTypeCustom);
  if (FAILED(hr)) return hr;
  std::swap(*out.out(), *narrow.out());
  *layout = raster::PixelLayout::kRgba8;
  return S_OK;
}

// Hands the frame's rows to sink, a band at a time.
HRESULT CopyRows(IWICFormatConverter* converter, raster::PixelLayout layout, UINT width, UINT height,
                 raster::PixelSink& sink) {
  const UINT stride = width * static_cast<UINT>(raster::BytesPerPixel(layout));
  std::vector<BYTE> band(static_cast<std::size_t>(stride) * std::min(height, kBandRows));
  for (UINT top = 0; top < height; top += kBandRows) {
    const UINT rows = std::min(kBandRows, height - top);
    const WICRect rect{0, static_cast<INT>(top), static_cast<INT>(width), static_cast<INT>(rows)};
    const HRESULT hr = converter->CopyPixels(&rect, stride, stride * rows, band.data());
    if (FAILED(hr)) return hr;
    for (UINT y = 0; y < rows; ++y) sink.Row(band.data() + static_cast<std::size_t>(stride) * y, layout);
  }
  return S_OK;
}

Status DecodeFirstFrame(std::string_view data, const char* format, std::uint64_t max_pixels,
                        raster::PixelSink& sink) {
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
  if (Status s = CheckPixelCount(width, height, max_pixels); !s.ok()) return s;
  if (width == 0 || height == 0) return Damaged(format, E_FAIL);

  Com<IWICFormatConverter> converter;
  raster::PixelLayout layout;
  if (FAILED(hr = RgbaConverter(factory.get(), frame.get(), converter, &layout))) return Damaged(format, hr);
  sink.Start(static_cast<int>(width), static_cast<int>(height), 0, 0);
  if (FAILED(hr = CopyRows(converter.get(), layout, width, height, sink))) return Damaged(format, hr);
  return Status::Ok();
}

class WicImageDecoder final : public ImageDecoder {
 public:
  Status Decode(std::string_view data, std::uint64_t max_pixels, raster::PixelSink& sink) override {
    const char* format = FormatName(data);
    if (format == nullptr) return MakeError("imagen: formato desconocido (se admiten PNG, JPEG y GIF)");
    // WIC reads from a stream of at most 4 GiB; a message is far smaller.
    if (data.size() > 0xFFFFFFFFu) return Damaged(format, E_INVALIDARG);
    ComScope com;
    if (!com.ok()) return MakeError("imagen: WIC no está disponible");
    try {
      return DecodeFirstFrame(data, format, max_pixels, sink);
    } catch (const std::bad_alloc&) {
      return MakeError("imagen: no hay memoria para decodificarla");
    }
  }
};

}  // namespace

std::unique_ptr<ImageDecoder> MakeWicImageDecoder() { return std::make_unique<WicImageDecoder>(); }

}  // namespace corvane::platform
