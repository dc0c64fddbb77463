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

// The first row of each of an interlaced frame's four passes, and their step.
constexpr int kPassStart[] = {0, 4, 2, 1};
constexpr int kPassStep[] = {8, 8, 4, 2};

// Palette indices made 8-bit RGBA. The transparent index, and an index past
// the palette, show what is behind: transparent black.
void IndicesToRgba(const GifPixelType* line, int width, const ColorMapObject& palette, int transparent,
                   std::uint8_t* rgba) {
  for (int x = 0; x < width; ++x, rgba += 4) {
    const int index = line[x];
    if (index == transparent || index >= palette.ColorCount) {
      std::memset(rgba, 0, 4);
      continue;
    }
    const GifColorType& c = palette.Colors[index];
    rgba[0] = c.Red, rgba[1] = c.Green, rgba[2] = c.Blue, rgba[3] = 0xFF;
  }
}

}  // namespace

Status DecodeGif(std::string_view data, std::uint64_t max_pixels, raster::PixelSink& sink) {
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
    if (Status s = CheckPixelCount(std::uint64_t(fw), std::uint64_t(fh), max_pixels); !s.ok()) return s;

    // Rows are handed over top down: an interlaced frame's indices are all
    // read first (one byte a pixel), a plain one's one row at a time.
    const std::size_t w = static_cast<std::size_t>(fw);
    std::vector<GifPixelType> indices((frame.Interlace ? w * static_cast<std::size_t>(fh) : w) + 1);
    std::vector<std::uint8_t> rgba(w * 4);
    sink.Start(fw, fh, left, top);
    if (frame.Interlace) {
      for (int pass = 0; pass < 4; ++pass) {
        for (int y = kPassStart[pass]; y < fh; y += kPassStep[pass]) {
          if (DGifGetLine(gif, indices.data() + w * static_cast<std::size_t>(y), fw) == GIF_ERROR) {
            return file.Failure();
          }
        }
      }
    }
    for (int y = 0; y < fh; ++y) {
      const GifPixelType* line = indices.data();
      if (frame.Interlace) {
        line += w * static_cast<std::size_t>(y);
      } else if (DGifGetLine(gif, indices.data(), fw) == GIF_ERROR) {
        return file.Failure();
      }
      IndicesToRgba(line, fw, *palette, transparent, rgba.data());
      sink.Row(rgba.data(), raster::PixelLayout::kRgba8);
    }
    return Status::Ok();
  }
}

}  // namespace corvane::platform
