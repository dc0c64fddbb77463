// GIF through giflib, which reports errors by return codes. Only the records up
// to the first image are read, so the other frames cost nothing.
#include <gif_lib.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/posix/image_codecs.h"

namespace corvane::platform {
namespace {

struct GifSource {
  const unsigned char* data;
  std::size_t size;
  std::size_t pos;
};

int ReadData(GifFileType* gif, GifByteType* out, int n) {
  auto* src = static_cast<GifSource*>(gif->UserData);
  const std::size_t take = std::min(static_cast<std::size_t>(n), src->size - src->pos);
  std::memcpy(out, src->data + src->pos, take);
  src->pos += take;
  return static_cast<int>(take);
}

Error GifError(int code) {
  const char* text = GifErrorString(code);
  return MakeError(std::string("gif: ") + (text != nullptr ? text : "error desconocido"));
}

class GifFile {
 public:
  explicit GifFile(GifSource* src) { gif_ = DGifOpen(src, ReadData, &open_error_); }
  ~GifFile() {
    int ignored;
    if (gif_ != nullptr) DGifCloseFile(gif_, &ignored);
  }
  GifFile(const GifFile&) = delete;
  GifFile& operator=(const GifFile&) = delete;

  GifFileType* get() const { return gif_; }
  Error Failure() const { return GifError(gif_ != nullptr ? gif_->Error : open_error_); }

 private:
  GifFileType* gif_ = nullptr;
  int open_error_ = 0;
};

// The rows of an interlaced frame in the order they are stored.
std::vector<int> RowOrder(int height, bool interlaced) {
  std::vector<int> order;
  order.reserve(static_cast<std::size_t>(height));
  if (!interlaced) {
    for (int y = 0; y < height; ++y) order.push_back(y);
    return order;
  }
  static constexpr int kStart[] = {0, 4, 2, 1};
  static constexpr int kStep[] = {8, 8, 4, 2};
  for (int pass = 0; pass < 4; ++pass) {
    for (int y = kStart[pass]; y < height; y += kStep[pass]) order.push_back(y);
  }
  return order;
}

}  // namespace

Result<DecodedImage> DecodeGif(std::string_view data, std::uint64_t max_pixels) {
  GifSource src{reinterpret_cast<const unsigned char*>(data.data()), data.size(), 0};
  GifFile file(&src);
  GifFileType* gif = file.get();
  if (gif == nullptr) return file.Failure();

  int transparent = -1;  // from the graphic control block before the frame
  for (;;) {
    GifRecordType type;
    if (DGifGetRecordType(gif, &type) == GIF_ERROR) return file.Failure();
    if (type == TERMINATE_RECORD_TYPE) return MakeError("gif: no contiene ninguna imagen");
    if (type == EXTENSION_RECORD_TYPE) {
      int code;
      GifByteType* block;
      if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return file.Failure();
      if (code == GRAPHICS_EXT_FUNC_CODE && block != nullptr && block[0] >= 4) {
        transparent = (block[1] & 0x01) ? block[4] : -1;
      }
      while (block != nullptr) {
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return file.Failure();
      }
      continue;
    }
    if (type != IMAGE_DESC_RECORD_TYPE) continue;

    if (DGifGetImageDesc(gif) == GIF_ERROR) return file.Failure();
    const GifImageDesc& frame = gif->Image;
    const ColorMapObject* palette = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
    if (palette == nullptr) return MakeError("gif: la imagen no tiene paleta de colores");
    // The frame is the picture, at its place on the logical screen: a tiny
    // frame on a huge screen costs what the frame costs, not the screen.
    const int left = frame.Left, top = frame.Top, fw = frame.Width, fh = frame.Height;
    if (Status s = CheckPixelCount(std::uint64_t(fw), std::uint64_t(fh), max_pixels); !s.ok())
      return s.error();

    DecodedImage image;
    AllocatePixels(image, fw, fh);
    image.min_x = left;
    image.min_y = top;
    std::vector<GifPixelType> line(static_cast<std::size_t>(fw) + 1);
    for (int y : RowOrder(fh, frame.Interlace)) {
      if (DGifGetLine(gif, line.data(), fw) == GIF_ERROR) return file.Failure();
      std::uint16_t* out = image.rgba.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(fw) * 4;
      for (int x = 0; x < fw; ++x, out += 4) {
        const int index = line[x];
        // The transparent index, and an index past the palette, show what is behind.
        if (index == transparent || index >= palette->ColorCount) continue;
        const GifColorType& c = palette->Colors[index];
        out[0] = static_cast<std::uint16_t>(c.Red * 257);
        out[1] = static_cast<std::uint16_t>(c.Green * 257);
        out[2] = static_cast<std::uint16_t>(c.Blue * 257);
        out[3] = 0xFFFF;
      }
    }
    return image;
  }
}

}  // namespace corvane::platform
