// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Fuzz target: arbitrary bytes loaded as a TJPEGImage and drawn on a bitmap, the way the
// frame decoder treats a Motion-JPEG frame. Any exception is an expected refusal; crashes,
// sanitizer reports, leaks and runaway memory are findings.
#include <cstddef>
#include <cstdint>

#include "platform/vcl/bitmap.h"
#include "platform/vcl/jpeg_image.h"
#include "platform/vcl/memory_stream.h"

namespace {

// Kept from input to input, like the decoder's objects from frame to frame.
struct Decoder {
  Decoder() {
    jpeg.SetPixelLimit(2048 * 2048);  // keeps each input fast; the refusal path is the same
    bitmap.SetSize(320, 240);
  }
  TJPEGImage jpeg;
  TMemoryStream stream;
  TBitmap bitmap;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Decoder d;
  if (size > 0x7FFFFFFF) return 0;
  d.stream.Clear();
  d.stream.SetSize(static_cast<std::int64_t>(size));
  d.stream.SetPosition(0);
  d.stream.Write(data, static_cast<std::int32_t>(size));
  d.stream.SetPosition(0);
  try {
    d.jpeg.LoadFromStream(&d.stream);
    d.bitmap.Canvas()->Draw(0, 0, &d.jpeg);
    // A picture placed so that only its corner shows exercises the clipping.
    d.bitmap.Canvas()->Draw(300, 5 - d.jpeg.Height(), &d.jpeg);
  } catch (const Exception&) {
  }
  return 0;
}
