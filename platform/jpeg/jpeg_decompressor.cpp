// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
#include "platform/jpeg/jpeg_decompressor.h"

namespace {

[[noreturn]] void exitWithError(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

// Warnings (level -1) about damaged data end the work like errors unless the caller takes
// damaged pictures; warnings about harmless header oddities always pass. Trace messages
// (level 0 and up) are ignored.
void emitMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;
  auto* err = reinterpret_cast<JpegErrorManager*>(cinfo->err);
  switch (err->pub.msg_code) {
    case JWRN_ADOBE_XFORM:
    case JWRN_JFIF_MAJOR:
    case JWRN_BOGUS_ICC:
      break;
    default:
      if (err->damage == JpegDamage::kFail) exitWithError(cinfo);
  }
  err->pub.num_warnings++;
}

void outputMessage(j_common_ptr) {}  // nothing goes to stderr

}  // namespace

jpeg_error_mgr* initJpegErrorManager(JpegErrorManager* err, JpegDamage damage) {
  jpeg_std_error(&err->pub);
  err->pub.error_exit = exitWithError;
  err->pub.emit_message = emitMessage;
  err->pub.output_message = outputMessage;
  err->damage = damage;
  err->message[0] = '\0';
  return &err->pub;
}

// ---- steps: they own no C++ objects, libjpeg may longjmp back into them ----

bool JpegDecompressor::create(JpegDamage damage, long memoryLimit) {
  cinfo.err = initJpegErrorManager(&err, damage);
  if (setjmp(err.jump) != 0) return false;
  jpeg_create_decompress(&cinfo);
  if (memoryLimit > 0) cinfo.mem->max_memory_to_use = memoryLimit;
  return true;
}

bool JpegDecompressor::readHeader(const std::uint8_t* data, std::size_t size) {
  if (setjmp(err.jump) != 0) return false;
  jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
  jpeg_read_header(&cinfo, TRUE);
  return true;
}

bool JpegDecompressor::readRaw(std::uint8_t* const base[3], const std::size_t stride[3],
                               RowsDone rowsDone, void* context) {
  if (setjmp(err.jump) != 0) return false;
  cinfo.raw_data_out = TRUE;
  jpeg_start_decompress(&cinfo);
  JSAMPROW rows[3][MAX_SAMP_FACTOR * DCTSIZE];
  JSAMPARRAY planes[3] = {rows[0], rows[1], rows[2]};
  const JDIMENSION groupRows = JDIMENSION(cinfo.max_v_samp_factor) * DCTSIZE;
  while (cinfo.output_scanline < cinfo.output_height) {
    const std::size_t group = cinfo.output_scanline / groupRows;
    for (int c = 0; c < 3; ++c) {
      const int n = cinfo.comp_info[c].v_samp_factor * DCTSIZE;
      for (int r = 0; r < n; ++r)
        rows[c][r] = base[c] + (group * n + r) * stride[c];
    }
    jpeg_read_raw_data(&cinfo, planes, groupRows);
    if (rowsDone) rowsDone(context, int(group) + 1);
  }
  jpeg_finish_decompress(&cinfo);
  return true;
}
