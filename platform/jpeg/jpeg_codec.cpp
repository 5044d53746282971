// libjpeg behind one error idiom. libjpeg reports an error by calling a function that must not
// return; ours formats libjpeg's message and jumps back with longjmp into small step functions
// that call libjpeg and own no C++ objects. The message becomes a string only after they
// returned, so no jump ever crosses a C++ frame that has something to destroy.
#include "platform/jpeg/jpeg_codec.h"

#include <csetjmp>
#include <cstdio>
#include <utility>

// clang-format off: jpeglib.h needs FILE declared first.
#include <jerror.h>
#include <jpeglib.h>
// clang-format on

namespace {

// libjpeg hands back `jpeg_error_mgr*`; it is the first member, so the cast finds the rest.
struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  JpegDamage damage;
  char message[JMSG_LENGTH_MAX];
};

[[noreturn]] void exitWithError(j_common_ptr cinfo) {
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, err->message);
  std::longjmp(err->jump, 1);
}

// Warnings (level -1) about damaged data end the work like errors unless the caller takes
// damaged pictures; warnings about harmless header oddities always pass. Trace messages
// (level 0 and up) are ignored.
void emitMessage(j_common_ptr cinfo, int level) {
  if (level >= 0) return;
  auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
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

jpeg_error_mgr* initErrorManager(ErrorManager* err, JpegDamage damage) {
  jpeg_std_error(&err->pub);
  err->pub.error_exit = exitWithError;
  err->pub.emit_message = emitMessage;
  err->pub.output_message = outputMessage;
  err->damage = damage;
  err->message[0] = '\0';
  return &err->pub;
}

bool failWith(std::string* error, const std::string& message) {
  if (error) *error = message;
  return false;
}

// ---- decoding steps: they own no C++ objects, libjpeg may longjmp back into them ----

bool createDecompressor(jpeg_decompress_struct* cinfo, ErrorManager* err) {
  if (setjmp(err->jump) != 0) return false;
  jpeg_create_decompress(cinfo);
  return true;
}

bool readHeaderStep(jpeg_decompress_struct* cinfo, ErrorManager* err, const unsigned char* data,
                    unsigned long size) {
  if (setjmp(err->jump) != 0) return false;
  jpeg_mem_src(cinfo, data, size);
  jpeg_read_header(cinfo, TRUE);
  return true;
}

// Decodes into rows of `stride` bytes, for a picture whose header said `width` x `height`.
bool readPixelsStep(jpeg_decompress_struct* cinfo, ErrorManager* err, unsigned char* pixels,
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

// ---- encoding: a destination that grows a vector, and the step that fills it ----

struct VectorDestination {
  jpeg_destination_mgr pub;  // first, for the cast from cinfo->dest
  std::vector<std::uint8_t>* bytes;
};

constexpr std::size_t kFirstOutputSize = 1 << 16;

// Resizes without letting an exception into libjpeg's C frames.
bool tryResize(std::vector<std::uint8_t>* bytes, std::size_t size) {
  try {
    bytes->resize(size);
    return true;
  } catch (...) {
    return false;
  }
}

void initDestination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<VectorDestination*>(cinfo->dest);
  if (!tryResize(dest->bytes, kFirstOutputSize)) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
  dest->pub.next_output_byte = dest->bytes->data();
  dest->pub.free_in_buffer = dest->bytes->size();
}

// Called when the whole buffer is full: doubles it.
boolean emptyDestination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<VectorDestination*>(cinfo->dest);
  const std::size_t used = dest->bytes->size();
  if (!tryResize(dest->bytes, used * 2)) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
  dest->pub.next_output_byte = dest->bytes->data() + used;
  dest->pub.free_in_buffer = dest->bytes->size() - used;
  return TRUE;
}

void termDestination(j_compress_ptr cinfo) {
  auto* dest = reinterpret_cast<VectorDestination*>(cinfo->dest);
  dest->bytes->resize(dest->bytes->size() - dest->pub.free_in_buffer);  // shrinks: no throw
}

bool compressStep(jpeg_compress_struct* cinfo, ErrorManager* err, jpeg_destination_mgr* dest,
                  const std::uint8_t* rgb, int width, int height, int quality) {
  if (setjmp(err->jump) != 0) return false;
  jpeg_create_compress(cinfo);
  cinfo->dest = dest;
  cinfo->image_width = JDIMENSION(width);
  cinfo->image_height = JDIMENSION(height);
  cinfo->input_components = 3;
  cinfo->in_color_space = JCS_RGB;
  jpeg_set_defaults(cinfo);
  jpeg_set_quality(cinfo, quality, TRUE);
  jpeg_start_compress(cinfo, TRUE);
  while (cinfo->next_scanline < cinfo->image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(rgb + std::size_t(cinfo->next_scanline) * width * 3);
    jpeg_write_scanlines(cinfo, &row, 1);
  }
  jpeg_finish_compress(cinfo);
  return true;
}

}  // namespace

// ---- JpegDecoder ----

struct JpegDecoder::State {
  jpeg_decompress_struct cinfo{};  // zeroed: destroying it is safe even if creation failed
  ErrorManager err{};
  bool headerRead = false;

  State() = default;
  ~State() { jpeg_destroy_decompress(&cinfo); }
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  // Back to the idle state, ready for the next picture, after a failure.
  bool fail(std::string* error) {
    jpeg_abort_decompress(&cinfo);
    headerRead = false;
    return failWith(error, err.message);
  }
};

JpegDecoder::JpegDecoder(std::unique_ptr<State> state) : state_(std::move(state)) {}

JpegDecoder::~JpegDecoder() = default;

std::unique_ptr<JpegDecoder> JpegDecoder::create(const JpegDecoderOptions& options,
                                                 std::string* error) {
  auto state = std::make_unique<State>();
  state->cinfo.err = initErrorManager(&state->err, options.damage);
  if (!createDecompressor(&state->cinfo, &state->err)) {
    failWith(error, state->err.message);
    return nullptr;
  }
  if (options.memoryLimit > 0) state->cinfo.mem->max_memory_to_use = options.memoryLimit;
  return std::unique_ptr<JpegDecoder>(new JpegDecoder(std::move(state)));
}

bool JpegDecoder::readHeader(const std::uint8_t* data, std::size_t size, int* width, int* height,
                             std::string* error) {
  State& s = *state_;
  // Whatever the last picture left (a header read without its pixels) is dropped.
  jpeg_abort_decompress(&s.cinfo);
  s.headerRead = false;
  if (!readHeaderStep(&s.cinfo, &s.err, data, static_cast<unsigned long>(size)))
    return s.fail(error);
  s.headerRead = true;
  *width = int(s.cinfo.image_width);
  *height = int(s.cinfo.image_height);
  return true;
}

bool JpegDecoder::readPixels(JpegPixelOrder order, std::uint8_t* pixels, std::size_t stride,
                             std::string* error) {
  State& s = *state_;
  if (!s.headerRead) return failWith(error, "No JPEG header was read");
  s.headerRead = false;
  s.cinfo.out_color_space = order == JpegPixelOrder::kRgb ? JCS_RGB : JCS_EXT_BGR;
  if (!readPixelsStep(&s.cinfo, &s.err, pixels, stride, s.cinfo.image_width, s.cinfo.image_height))
    return s.fail(error);
  return true;
}

// ---- whole pictures ----

bool decodeJpeg(const std::uint8_t* data, std::size_t size, std::size_t maxPixels,
                JpegPixelOrder order, JpegDamage damage, int* width, int* height,
                std::vector<std::uint8_t>* pixels, std::string* error) {
  auto decoder = JpegDecoder::create({damage, 0}, error);
  if (!decoder) return false;
  int w = 0, h = 0;
  if (!decoder->readHeader(data, size, &w, &h, error)) return false;
  if (std::size_t(w) * std::size_t(h) > maxPixels)
    return failWith(error, "JPEG image of " + std::to_string(w) + " x " + std::to_string(h) +
                               " is larger than " + std::to_string(maxPixels) + " pixels");
  const std::size_t stride = std::size_t(w) * 3;
  pixels->resize(stride * std::size_t(h));
  if (!decoder->readPixels(order, pixels->data(), stride, error)) return false;
  *width = w;
  *height = h;
  return true;
}

bool encodeJpeg(const std::uint8_t* rgb, int width, int height, int quality,
                std::vector<std::uint8_t>* out, std::string* error) {
  std::vector<std::uint8_t> bytes;
  VectorDestination dest{};
  dest.pub.init_destination = initDestination;
  dest.pub.empty_output_buffer = emptyDestination;
  dest.pub.term_destination = termDestination;
  dest.bytes = &bytes;
  jpeg_compress_struct cinfo{};
  ErrorManager err{};
  cinfo.err = initErrorManager(&err, JpegDamage::kIgnore);
  const bool ok = compressStep(&cinfo, &err, &dest.pub, rgb, width, height, quality);
  jpeg_destroy_compress(&cinfo);
  if (!ok) return failWith(error, err.message);
  *out = std::move(bytes);
  return true;
}
