// Small libjpeg helpers: encoding the virtual camera's frames, decoding for the video renderer.
#pragma once

#include <cstdint>
#include <vector>

// Encodes a top-down R, G, B picture as a baseline JPEG into `out` (replaced). False on a
// libjpeg error.
bool encodeJpegRgb(const std::uint8_t* rgb, int width, int height, int quality,
                   std::vector<std::uint8_t>* out);

// Decodes a JPEG into top-down R, G, B. Pictures larger than `maxPixels` are refused. False on
// any error (corrupt or truncated data included); warnings are ignored.
bool decodeJpegRgb(const std::uint8_t* data, std::size_t size, std::size_t maxPixels, int* width,
                   int* height, std::vector<std::uint8_t>* rgb);
