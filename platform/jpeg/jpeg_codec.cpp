// libjpeg encoding and decoding with errors turned into results instead of process exits.
#include "platform/jpeg/jpeg_codec.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

#include <jpeglib.h>

namespace {

struct ErrorManager {
  jpeg_error_mgr base;
  std::jmp_buf jump;
};

[[noreturn]] void ErrorExit(j_common_ptr cinfo) {
  std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

void silentMessage(j_common_ptr) {}

// The raw encode step: no C++ object with a destructor lives across setjmp here.
bool encode(const std::uint8_t* rgb, int width, int height, int quality, unsigned char** mem,
            unsigned long* memSize) {
  jpeg_compress_struct cinfo;
  ErrorManager err;
  cinfo.err = jpeg_std_error(&err.base);
  err.base.error_exit = ErrorExit;
  err.base.output_message = silentMessage;
  if (setjmp(err.jump)) {
    jpeg_destroy_compress(&cinfo);
    return false;
  }
  jpeg_create_compress(&cinfo);
  jpeg_mem_dest(&cinfo, mem, memSize);
  cinfo.image_width = JDIMENSION(width);
  cinfo.image_height = JDIMENSION(height);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, quality, TRUE);
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(rgb + std::size_t(cinfo.next_scanline) * width * 3);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  return true;
}

bool decode(const std::uint8_t* data, std::size_t size, std::size_t maxPixels, int* width,
            int* height, std::uint8_t* (*grow)(void*, std::size_t), void* growContext) {
  jpeg_decompress_struct cinfo;
  ErrorManager err;
  cinfo.err = jpeg_std_error(&err.base);
  err.base.error_exit = ErrorExit;
  err.base.output_message = silentMessage;
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_create_decompress(&cinfo);
  jpeg_mem_src(&cinfo, data, (unsigned long)size);
  if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  cinfo.out_color_space = JCS_RGB;
  if (std::size_t(cinfo.image_width) * cinfo.image_height > maxPixels) {
    jpeg_destroy_decompress(&cinfo);
    return false;
  }
  jpeg_start_decompress(&cinfo);
  const std::size_t stride = std::size_t(cinfo.output_width) * 3;
  std::uint8_t* out = grow(growContext, stride * cinfo.output_height);
  while (cinfo.output_scanline < cinfo.output_height) {
    JSAMPROW row = out + stride * cinfo.output_scanline;
    jpeg_read_scanlines(&cinfo, &row, 1);
  }
  *width = int(cinfo.output_width);
  *height = int(cinfo.output_height);
  jpeg_finish_decompress(&cinfo);
  jpeg_destroy_decompress(&cinfo);
  return true;
}

}  // namespace

bool encodeJpegRgb(const std::uint8_t* rgb, int width, int height, int quality,
                   std::vector<std::uint8_t>* out) {
  unsigned char* mem = nullptr;
  unsigned long memSize = 0;
  const bool ok = encode(rgb, width, height, quality, &mem, &memSize);
  if (ok && mem) out->assign(mem, mem + memSize);
  std::free(mem);
  return ok && mem;
}

bool decodeJpegRgb(const std::uint8_t* data, std::size_t size, std::size_t maxPixels, int* width,
                   int* height, std::vector<std::uint8_t>* rgb) {
  if (!data || size == 0) return false;
  auto grow = [](void* context, std::size_t n) -> std::uint8_t* {
    auto* v = static_cast<std::vector<std::uint8_t>*>(context);
    v->resize(n);
    return v->data();
  };
  return decode(data, size, maxPixels, width, height, grow, rgb);
}
