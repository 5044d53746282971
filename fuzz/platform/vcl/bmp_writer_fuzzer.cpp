// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Fuzz target of the bitmap file writer: the picture's size comes from outside (a camera's
// stream format sizes the bitmap that "Save Image" writes), so arbitrary sizes are set and the
// picture saved. A size is refused with an Exception or written whole: the file's length is
// the one its header declares, the header carries the size, and the pixels read back equal.
//
// Input: bytes 0-3 and 4-7 the width and height (32-bit signed, little-endian); the rest fills
// the pixels, repeated. Pictures of more than 64 K pixels are not written (each input would
// take too long); a size that no bitmap file can hold must be refused.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/vcl/bitmap.h"

namespace {

constexpr std::int64_t kMaxPixels = 1 << 16;

[[noreturn]] void fail(const char* what, std::int32_t w, std::int32_t h) {
  std::fprintf(stderr, "bmp_writer_fuzzer: %s (%d x %d)\n", what, w, h);
  std::abort();
}

std::int32_t get32(const std::uint8_t* p) {
  return std::int32_t(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                      std::uint32_t(p[3]) << 24);
}

// The file every input is saved to, removed when the process ends.
struct OutputFile {
  OutputFile() {
    const char* dir = std::getenv("TMPDIR");
    path = std::string(dir && *dir ? dir : "/tmp") + "/bmp_writer_fuzzer-" +
           std::to_string(::getpid()) + ".bmp";
  }
  ~OutputFile() { ::unlink(path.c_str()); }
  std::string path;
};

const std::string& outputPath() {
  static const OutputFile file;
  return file.path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 8) return 0;
  const std::int32_t w = get32(data);
  const std::int32_t h = get32(data + 4);
  const std::int64_t stride = (std::int64_t(w) * 3 + 3) / 4 * 4;
  // In 64 bits: stride * h alone could overflow for the largest sides.
  const bool writable = w >= 0 && h >= 0 && (h == 0 || stride <= TBitmap::kMaxBytes / h);
  TBitmap bmp;
  if (!writable || std::int64_t(w) * h > kMaxPixels) {
    if (writable) return 0;  // a valid but large picture: too slow to write for every input
    try {
      bmp.SetSize(w, h);
    } catch (const Exception&) {
      if (bmp.Width() != 0 || bmp.Height() != 0) fail("a refused size changed the bitmap", w, h);
      return 0;
    }
    fail("a size no bitmap file can hold was accepted", w, h);
  }
  bmp.SetSize(w, h);
  const std::uint8_t* fill = data + 8;
  const std::size_t fillSize = size - 8;
  for (int y = 0; y < h && w > 0 && fillSize > 0; ++y) {
    auto* row = static_cast<std::uint8_t*>(bmp.ScanLine(y));
    for (std::int64_t x = 0; x < std::int64_t(w) * 3; ++x)
      row[x] = fill[std::size_t(y * std::int64_t(w) * 3 + x) % fillSize];
  }
  bmp.SaveToFile(fromUtf8(outputPath()));

  std::ifstream in(outputPath(), std::ios::binary);
  const std::vector<std::uint8_t> file((std::istreambuf_iterator<char>(in)),
                                       std::istreambuf_iterator<char>());
  const bool empty = w == 0 || h == 0;
  const std::int64_t pixels = empty ? 0 : stride * h;
  if (std::int64_t(file.size()) != 54 + pixels) fail("file length differs from the picture", w, h);
  if (file[0] != 'B' || file[1] != 'M') fail("no BM signature", w, h);
  if (get32(&file[2]) != std::int32_t(file.size())) fail("bfSize differs from the file", w, h);
  if (get32(&file[18]) != (empty ? 0 : w) || get32(&file[22]) != (empty ? 0 : h))
    fail("the header's size differs from the picture's", w, h);
  if (get32(&file[34]) != std::int32_t(pixels)) fail("biSizeImage differs", w, h);
  if (!empty && std::memcmp(&file[54], bmp.Bits(), std::size_t(pixels)) != 0)
    fail("the pixels read back differ", w, h);
  return 0;
}
