// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// JPEG pictures made in memory by libjpeg's compressor.
#include "tests/support/jpeg_fixture.h"

#include <cstdio>
#include <cstdlib>

// jpeglib.h needs FILE declared first.
#include <jpeglib.h>

// Compresses one picture row by row into a buffer that libjpeg allocates, and returns a copy.
// `pixels` must hold width × height × 3 bytes, or × 4 for CMYK.
std::vector<std::uint8_t> compressJpeg(const std::vector<std::uint8_t>& pixels, int width,
                                       int height, JpegInput input, int quality, int restartRows) {
  const int components = input == JpegInput::kRgb ? 3 : 4;
  jpeg_compress_struct cinfo{};
  jpeg_error_mgr err{};
  // The standard handler exits the process on a fatal error, so no failure reaches the caller.
  cinfo.err = jpeg_std_error(&err);
  jpeg_create_compress(&cinfo);
  unsigned char* out = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = static_cast<JDIMENSION>(width);
  cinfo.image_height = static_cast<JDIMENSION>(height);
  cinfo.input_components = components;
  cinfo.in_color_space = input == JpegInput::kRgb ? JCS_RGB : JCS_CMYK;
  // The defaults depend on in_color_space and overwrite quality and restart settings, hence this
  // order.
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  cinfo.restart_in_rows = restartRows;
  jpeg_start_compress(&cinfo, TRUE);
  const std::size_t stride = std::size_t(width) * components;
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<std::uint8_t*>(pixels.data()) + stride * cinfo.next_scanline;
    // Advances next_scanline, which ends the loop.
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  // Flushes the last bytes and settles `out` and `size`, so the copy must follow.
  jpeg_finish_compress(&cinfo);
  std::vector<std::uint8_t> jpeg(out, out + size);
  jpeg_destroy_compress(&cinfo);
  // jpeg_destroy_compress does not release the jpeg_mem_dest buffer.
  std::free(out);
  return jpeg;
}
