#pragma once

#include <memory>

#include "platform/image_decoder.h"

namespace corvane::platform {

// PNG with libpng, JPEG with libjpeg-turbo, GIF with giflib.
std::unique_ptr<ImageDecoder> MakePosixImageDecoder();

}  // namespace corvane::platform
