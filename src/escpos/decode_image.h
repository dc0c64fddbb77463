// Reading encoded pictures (PNG, JPEG, GIF).
#pragma once

#include <cstdint>
#include <string_view>

#include "platform/image_decoder.h"
#include "raster/picture.h"
#include "util/result.h"

namespace corvane::escpos {

// The largest picture decoded, in pixels (8000 × 4000, or a 4096-dot screenshot
// 6000 rows tall, fit); a larger one is refused from its header before any
// pixel is read. Printing holds a few rows of a picture, not all its pixels
// (PictureRasterBytes); a picture kept whole (DecodeImage) takes 8 bytes a pixel.
inline constexpr std::uint64_t kMaxPicturePixels = 32'000'000;

// The decoded pixels one request may spend on all its pictures together: a
// ticket of many pictures costs at most what two of the largest cost.
inline constexpr std::uint64_t kMaxRequestPixels = 2 * kMaxPicturePixels;

// What a request has left of kMaxRequestPixels (or of a smaller bound).
class PixelBudget {
 public:
  explicit PixelBudget(std::uint64_t pixels = kMaxRequestPixels) : left_(pixels) {}
  std::uint64_t left() const { return left_; }
  void Spend(std::uint64_t pixels) { left_ -= pixels < left_ ? pixels : left_; }

 private:
  std::uint64_t left_;
};

// Decodes a PNG, JPEG or GIF (its first frame), recognised by its signature,
// and keeps it whole, for comparing pictures (printing streams it instead).
// Fails for other data, damaged data and pictures over kMaxPicturePixels.
Result<raster::Picture> DecodeImage(platform::ImageDecoder& decoder, std::string_view data);

// The same, within budget: a picture over what the budget has left is refused
// from its header, and a decoded one is taken from the budget.
Result<raster::Picture> DecodeImage(platform::ImageDecoder& decoder, std::string_view data,
                                    PixelBudget& budget);

}  // namespace corvane::escpos
