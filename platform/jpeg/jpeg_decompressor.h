// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// libjpeg behind one error idiom, for the files of platform/jpeg. libjpeg reports an error by
// calling a function that must not return; ours formats libjpeg's message and jumps back with
// longjmp into small step functions that call libjpeg and own no C++ objects. The message
// becomes a string only after they returned, so no jump ever crosses a C++ frame that has
// something to destroy.
#pragma once

#include <csetjmp>
#include <cstddef>
#include <cstdint>
#include <cstdio>

// clang-format off: jpeglib.h needs FILE declared first.
#include <jerror.h>
#include <jpeglib.h>
// clang-format on

#include "platform/jpeg/jpeg_codec.h"

// libjpeg hands back `jpeg_error_mgr*`; it is the first member, so the cast finds the rest.
struct JpegErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  JpegDamage damage;
  char message[JMSG_LENGTH_MAX];
};

jpeg_error_mgr* initJpegErrorManager(JpegErrorManager* err, JpegDamage damage);

// One decompressor with its error manager, destroyed with it. Thread-bound.
struct JpegDecompressor {
  jpeg_decompress_struct cinfo{};  // zeroed: destroying it is safe even if creation failed
  JpegErrorManager err{};

  JpegDecompressor() = default;
  ~JpegDecompressor() { jpeg_destroy_decompress(&cinfo); }
  JpegDecompressor(const JpegDecompressor&) = delete;
  JpegDecompressor& operator=(const JpegDecompressor&) = delete;

  // False, with err.message set, when libjpeg cannot make the decompressor.
  bool create(JpegDamage damage, long memoryLimit);
  // Reads the header of the `size` bytes at `data` (kept until the picture is done).
  bool readHeader(const std::uint8_t* data, std::size_t size);
  // Decodes the picture whose header was read into its raw component planes: component c's
  // sample rows (width_in_blocks * 8 wide, v_samp_factor * 8 per MCU row) at
  // base[c] + row * stride[c]. Rows and columns past the component's own size may be left
  // unwritten. After each MCU row, `rowsDone(context, mcuRowsDecoded)` is called when given,
  // so that the rows can be used while they are still in the cache; it must not throw.
  using RowsDone = void (*)(void* context, int mcuRowsDecoded);
  bool readRaw(std::uint8_t* const base[3], const std::size_t stride[3],
               RowsDone rowsDone = nullptr, void* context = nullptr);
};
