// TJPEGImage over libjpeg's decompressor. libjpeg reports errors by calling a function
// that must not return; ours jumps back with longjmp into two small functions that call
// libjpeg and own no C++ objects, and the error becomes an exception only after they
// returned, so no jump ever crosses a C++ frame that has something to destroy.
#include "platform/vcl/jpeg_image.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <new>
#include <string>

#include "platform/vcl/canvas.h"
#include "platform/vcl/pixel_surface.h"

// clang-format off: jpeglib.h needs FILE declared first.
#include <jerror.h>
#include <jpeglib.h>
// clang-format on

namespace {

// libjpeg hands back `jpeg_error_mgr*`; it is the first member, so the cast finds the rest.
struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void exitWithError(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

// Warnings (level -1) about damaged data end the decode like errors: a frame with missing
// or garbled data is refused rather than shown half grey. Warnings about harmless header
// oddities pass; trace messages (level 0 and up) are ignored.
void emitMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;
  switch (cinfo->err->msg_code) {
    case JWRN_ADOBE_XFORM:
    case JWRN_JFIF_MAJOR:
    case JWRN_BOGUS_ICC:
      cinfo->err->num_warnings++;
      return;
    default:
      exitWithError(cinfo);
  }
}

void outputMessage(j_common_ptr) {}  // nothing goes to stderr

// Reads the header of `size` bytes at `data`. False when libjpeg failed; the message is
// then in err->message. Owns no C++ objects: libjpeg may longjmp back here.
bool readHeader(jpeg_decompress_struct* cinfo, ErrorManager* err, const unsigned char* data,
                unsigned long size) {
  if (setjmp(err->jump) != 0) return false;
  jpeg_mem_src(cinfo, data, size);
  jpeg_read_header(cinfo, TRUE);
  return true;
}

// Decodes every row into `pixels` (rows of `stride` bytes, top-down), for a picture whose
// header said `width` x `height`. Same rules as readHeader.
bool readPixels(jpeg_decompress_struct* cinfo, ErrorManager* err, unsigned char* pixels,
                std::size_t stride, JDIMENSION width, JDIMENSION height) {
  if (setjmp(err->jump) != 0) return false;
  jpeg_start_decompress(cinfo);
  if (cinfo->output_width != width || cinfo->output_height != height ||
      cinfo->output_components != 3) {
    std::snprintf(err->message, sizeof err->message, "Unexpected JPEG output format");
    return false;
  }
  while (cinfo->output_scanline < cinfo->output_height) {
    JSAMPROW row = pixels + cinfo->output_scanline * stride;
    jpeg_read_scanlines(cinfo, &row, 1);
  }
  jpeg_finish_decompress(cinfo);
  return true;
}

// Creates the decompressor; it fails only when out of memory. Same rules as readHeader.
bool createDecompressor(jpeg_decompress_struct* cinfo, ErrorManager* err) {
  if (setjmp(err->jump) != 0) return false;
  jpeg_create_decompress(cinfo);
  return true;
}

}  // namespace

struct TJPEGImage::Decoder {
  jpeg_decompress_struct cinfo{};
  ErrorManager err{};

  Decoder() {
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = exitWithError;
    err.pub.emit_message = emitMessage;
    err.pub.output_message = outputMessage;
    if (!createDecompressor(&cinfo, &err)) {
      throw Exception(std::string("JPEG error: ") + err.message);
    }
    cinfo.mem->max_memory_to_use = kDecoderMemoryLimit;
  }
  ~Decoder() { jpeg_destroy_decompress(&cinfo); }
  Decoder(const Decoder&) = delete;
  Decoder& operator=(const Decoder&) = delete;

  [[noreturn]] void Fail(const std::string& message) {
    // Returns the decompressor to its idle state, ready for the next picture.
    jpeg_abort_decompress(&cinfo);
    throw Exception(message);
  }
};

TJPEGImage::TJPEGImage() : decoder_(std::make_unique<Decoder>()) {}

TJPEGImage::~TJPEGImage() = default;

void TJPEGImage::SetPixelLimit(std::int64_t pixels) {
  pixelLimit_ = std::clamp<std::int64_t>(pixels, 1, std::int64_t{kMaxDimension} * kMaxDimension);
}

void TJPEGImage::LoadFromStream(TMemoryStream* stream) {
  if (stream == nullptr) throw Exception("JPEG error: no stream");
  const std::int64_t start = std::min(stream->Position(), stream->Size());
  const auto* data = static_cast<const std::uint8_t*>(stream->Memory());
  const auto size = static_cast<std::size_t>(stream->Size() - start);
  stream->SetPosition(stream->Size());
  Decode(data == nullptr ? nullptr : data + start, size);
}

void TJPEGImage::Decode(const std::uint8_t* data, std::size_t size) {
  width_ = height_ = 0;
  jpeg_decompress_struct& cinfo = decoder_->cinfo;
  ErrorManager& err = decoder_->err;
  if (data == nullptr || size == 0) throw Exception("JPEG error: Empty input buffer");
  if (!readHeader(&cinfo, &err, data, static_cast<unsigned long>(size))) {
    decoder_->Fail(std::string("JPEG error: ") + err.message);
  }
  const JDIMENSION width = cinfo.image_width, height = cinfo.image_height;
  if (width > kMaxDimension || height > kMaxDimension ||
      std::int64_t{width} * height > pixelLimit_) {
    decoder_->Fail("JPEG image is too large: " + std::to_string(width) + " x " +
                   std::to_string(height) + " (at most " + std::to_string(kMaxDimension) +
                   " per side and " + std::to_string(pixelLimit_) + " pixels)");
  }
  cinfo.out_color_space = JCS_EXT_BGR;
  const std::size_t stride = std::size_t{width} * 3;
  const std::size_t bytes = stride * height;
  if (bytes > capacity_) {
    try {
      pixels_ = std::make_unique_for_overwrite<std::uint8_t[]>(bytes);
      capacity_ = bytes;
    } catch (const std::bad_alloc&) {
      pixels_.reset();
      capacity_ = 0;
      decoder_->Fail("JPEG error: out of memory for " + std::to_string(width) + " x " +
                     std::to_string(height) + " pixels");
    }
  }
  if (!readPixels(&cinfo, &err, pixels_.get(), stride, width, height)) {
    decoder_->Fail(std::string("JPEG error: ") + err.message);
  }
  width_ = static_cast<int>(width);
  height_ = static_cast<int>(height);
}

void TJPEGImage::Draw(TCanvas* canvas, int x, int y) {
  if (Empty()) return;
  DrawPixels(canvas, x, y,
             PixelSurface{pixels_.get(), width_, height_, std::ptrdiff_t{width_} * 3,
                          PixelLayout::kBgr24, false});
}
