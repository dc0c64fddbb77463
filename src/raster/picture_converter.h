// Decoded rows straight to raster bytes, without the whole picture in memory.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "raster/box_scaler.h"
#include "raster/pixel_sink.h"
#include "raster/raster_bytes.h"
#include "raster/raster_format.h"
#include "util/result.h"

namespace corvane::raster {

// Takes a decoder's rows and gives the same bytes as converting the whole
// decoded Picture would (TrimBottom when spec says, then ToGray at
// min(spec.max_width, its width, kMaxRasterWidth), then RasterBytes), holding
// a few rows and the raster bytes instead of the picture.
//
// One case cannot be done in one pass: cropping a picture that is also scaled,
// where the scaled height follows from the cropped one. The converter then
// only finds where the crop falls (CroppedRows), and a second converter made
// with those rows and no crop takes the decoder's rows again.
class PictureConverter final : public PixelSink {
 public:
  // Only the first source_rows rows are printed when it is given.
  explicit PictureConverter(const RasterFormat& spec, std::optional<int> source_rows = std::nullopt);

  void Start(int width, int height, int min_x, int min_y) override;
  void Row(const void* pixels, PixelLayout layout) override;

  // After the last row: the rows a second pass must print, when one is needed.
  std::optional<int> CroppedRows() const;
  // After the last row: the raster bytes. REQUIRES: no second pass is needed.
  std::string Finish() &&;

  // The picture's size from Start.
  int width() const { return source_width_; }
  int full_height() const { return full_height_; }

 private:
  enum class Mode { kEmpty, kFindCrop, kCropAtOwnWidth, kConvert };

  // Gives the writer the white rows held back, up to rows in all.
  void FeedWhiteUpTo(int rows);
  // The kept height of a cropped picture from the last row that is not blank.
  int KeptRows() const;

  RasterFormat spec_;
  std::optional<int> source_rows_;
  Mode mode_ = Mode::kEmpty;
  int source_width_ = 0, full_height_ = 0;
  int source_height_ = 0;     // the rows printed, or looked at to find the crop
  int rows_used_ = 0;         // source rows printed so far (or looked at, to find the crop)
  int rows_seen_ = 0;         // rows the decoder has given
  int last_not_blank_ = -1;   // the last row with a grey level under 250
  int white_held_ = 0;        // opaque white rows not given to the writer yet
  std::vector<float> grey_;   // one source row's grey levels
  std::vector<float> white_;  // an opaque white row's
  std::unique_ptr<BoxScaler> scaler_;
  std::unique_ptr<RasterBytesWriter> writer_;
};

struct ConvertedPicture {
  std::string raster_bytes;  // the GS v 0 commands
  int width, height;         // of the whole decoded picture
};

// Converts the picture that decode hands to the sink it is given, decoding it a
// second time when the crop needs it; fails with decode's error.
Result<ConvertedPicture> ConvertPicture(const RasterFormat& spec,
                                        const std::function<Status(PixelSink&)>& decode);

}  // namespace corvane::raster
