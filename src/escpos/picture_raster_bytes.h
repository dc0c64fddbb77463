// Encoded pictures straight to ESC/POS raster bytes.
#pragma once

#include <string>
#include <string_view>

#include "escpos/decode_image.h"
#include "platform/image_decoder.h"
#include "raster/raster_format.h"
#include "util/result.h"

namespace corvane::escpos {

// The raster bytes (GS v 0 commands) of a PNG, JPEG or GIF (its first frame)
// printed as format says. Fails as DecodeImage does, and takes the picture from
// the budget the same way.
Result<std::string> PictureRasterBytes(platform::ImageDecoder& decoder, std::string_view data,
                                       PixelBudget& budget, const raster::RasterFormat& format);

}  // namespace corvane::escpos
