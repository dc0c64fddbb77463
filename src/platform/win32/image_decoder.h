#pragma once

#include <memory>

#include "platform/image_decoder.h"

namespace corvane::platform {

// PNG, JPEG and GIF through the Windows Imaging Component.
std::unique_ptr<ImageDecoder> MakeWicImageDecoder();

}  // namespace corvane::platform
