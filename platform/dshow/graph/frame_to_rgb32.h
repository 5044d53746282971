// Converting a frame of any supported format into a 32-bit picture for showing it.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/dshow/video_format.h"

// Writes `format`'s frame as 0xFFRRGGBB pixels, top-down, into `out` (width × height, row
// stride `outStride` bytes). `scratch` is reused for Motion-JPEG decoding. False when the frame
// is too short or cannot be decoded; `out` is then left as it was.
bool frameToRgb32(const VideoFormat& format, const std::uint8_t* data, std::size_t length,
                  std::uint8_t* out, int outStride, std::vector<std::uint8_t>* scratch);
