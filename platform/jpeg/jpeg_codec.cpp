// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The libjpeg wrapper's decoder and encoder. The decoder reads a header, then either lets
// libjpeg make the pixels or takes its raw planes through the fused pass (jpeg_fused.h),
// with restart-interval strips (jpeg_strips.h) decoded on the worker threads.
#include "platform/jpeg/jpeg_codec.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <string_view>
#include <utility>

#include "platform/jpeg/jpeg_decompressor.h"
#include "platform/jpeg/jpeg_strips.h"
#include "platform/jpeg/jpeg_workers.h"

namespace {

bool failWith(std::string* error, const std::string& message) {
  if (error) *error = message;
  return false;
}

// ---- decoding steps: they own no C++ objects, libjpeg may longjmp back into them ----

// Decodes into rows of `stride` bytes, for a picture whose header said `width` x `height`.
bool readPixelsStep(jpeg_decompress_struct* cinfo, JpegErrorManager* err, unsigned char* pixels,
                    std::ptrdiff_t stride, JDIMENSION width, JDIMENSION height) {
  if (setjmp(err->jump) != 0) return false;
  jpeg_start_decompress(cinfo);
  if (cinfo->output_width != width || cinfo->output_height != height ||
      cinfo->output_components != 3) {
    std::snprintf(err->message, sizeof err->message, "Unexpected JPEG output format");
    return false;
  }
  while (cinfo->output_scanline < cinfo->output_height) {
    JSAMPROW row = pixels + std::ptrdiff_t(cinfo->output_scanline) * stride;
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

bool compressStep(jpeg_compress_struct* cinfo, JpegErrorManager* err, jpeg_destination_mgr* dest,
                  const std::uint8_t* rgb, int width, int height, int quality, int restartRows) {
  if (setjmp(err->jump) != 0) return false;
  jpeg_create_compress(cinfo);
  cinfo->dest = dest;
  cinfo->image_width = JDIMENSION(width);
  cinfo->image_height = JDIMENSION(height);
  cinfo->input_components = 3;
  cinfo->in_color_space = JCS_RGB;
  jpeg_set_defaults(cinfo);
  jpeg_set_quality(cinfo, quality, TRUE);
  cinfo->restart_in_rows = restartRows;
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

namespace {

// Baseline (or extended sequential Huffman) 8-bit YCbCr pictures whose chroma libjpeg
// upsamples by 1 or 2 across and 1 or 2 down (not 1 across and 2 down), at full size.
bool takesFusedPath(const jpeg_decompress_struct& c) {
  if (c.progressive_mode || c.arith_code || c.data_precision != 8 || c.num_components != 3 ||
      c.jpeg_color_space != JCS_YCbCr || c.scale_num != c.scale_denom)
    return false;
  const jpeg_component_info* comp = c.comp_info;
  if (comp[1].h_samp_factor != 1 || comp[1].v_samp_factor != 1 || comp[2].h_samp_factor != 1 ||
      comp[2].v_samp_factor != 1)
    return false;
  const int h = comp[0].h_samp_factor, v = comp[0].v_samp_factor;
  return (h == 1 && v == 1) || (h == 2 && v == 1) || (h == 2 && v == 2);
}

// Whole decoded planes of one picture, reused from picture to picture.
struct RawPlanes {
  std::vector<std::uint8_t> bytes[3];
  std::uint8_t* base[3] = {};
  std::size_t stride[3] = {};

  // Sizes the planes for the picture whose header `c` holds; may throw std::bad_alloc.
  void prepare(const jpeg_decompress_struct& c) {
    for (int i = 0; i < 3; ++i) {
      const jpeg_component_info& comp = c.comp_info[i];
      stride[i] = std::size_t(comp.width_in_blocks) * DCTSIZE;
      const std::size_t rows = std::size_t(c.total_iMCU_rows) * comp.v_samp_factor * DCTSIZE;
      if (bytes[i].size() < stride[i] * rows) bytes[i].resize(stride[i] * rows);
      base[i] = bytes[i].data();
    }
  }

  YccPlanes view(const jpeg_decompress_struct& c) const {
    YccPlanes p;
    for (int i = 0; i < 3; ++i) {
      p.plane[i] = base[i];
      p.stride[i] = stride[i];
    }
    p.width = int(c.image_width);
    p.height = int(c.image_height);
    p.hShift = c.comp_info[0].h_samp_factor - 1;
    p.vShift = c.comp_info[0].v_samp_factor - 1;
    return p;
  }
};

// Strips per picture for each thread: a little more than one, so that a thread slowed by
// other work does not hold the rest up.
constexpr int kStripsPerThread = 2;

// Runs the fused pass over output rows [firstRow, endRow) of a picture as the MCU rows they
// need are decoded, from a decompressor that decodes MCU rows from `firstMcuRow` on.
struct RowConverter {
  YccPlanes view;
  bool bgr = false;
  std::uint8_t* pixels = nullptr;
  std::ptrdiff_t stride = 0;
  JpegSimd simd = JpegSimd::kBest;
  int mcuHeight = 0;
  int firstMcuRow = 0;
  int lastMcuRow = 0;  // one past the decompressor's last
  int firstRow = 0;
  int endRow = 0;
  int done = 0;  // rows converted: [firstRow, done)
  bool failed = false;

  // An output row with vertical chroma upsampling also needs the chroma row below its own:
  // the last row of an MCU row waits for the next MCU row.
  static void rowsDone(void* context, int mcuRowsDecoded) {
    auto& c = *static_cast<RowConverter*>(context);
    const int mcuRow = c.firstMcuRow + mcuRowsDecoded;
    const int ready = std::min(
        c.endRow, mcuRow == c.lastMcuRow ? c.view.height : mcuRow * c.mcuHeight - c.view.vShift);
    if (ready <= c.done) return;
    try {
      convertYccRows(c.view, c.done, ready, c.bgr, c.pixels, c.stride, c.simd);
      c.done = ready;
    } catch (...) {  // out of memory for a row buffer: never into libjpeg's frames
      c.failed = true;
    }
  }
};

}  // namespace

struct JpegDecoder::State {
  JpegDecompressor main;
  JpegDecoderOptions options;
  bool headerRead = false;
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
  JpegPath lastPath = JpegPath::kLibjpeg;
  RawPlanes planes;
  std::vector<std::unique_ptr<JpegDecompressor>> stripDecoders;  // one per strip, kept

  // Back to the idle state, ready for the next picture, after a failure.
  bool fail(std::string* error) {
    jpeg_abort_decompress(&main.cinfo);
    headerRead = false;
    return failWith(error, main.err.message);
  }

  bool readLibjpeg(bool bgr, std::uint8_t* pixels, std::ptrdiff_t stride, std::string* error);
  bool readFused(bool bgr, std::uint8_t* pixels, std::ptrdiff_t stride, std::string* error);
  bool decodeStrips(const RowConverter& whole);
};

// Decodes the picture's restart-interval strips on the workers into the planes, each strip
// converting its own rows as it goes; the rows on either side of a strip boundary, which need
// chroma from both strips, are converted last. False, with the planes and pixels partly
// written, when the stream does not split exactly or any strip fails or warns: the caller
// then decodes the picture whole, which reports what is wrong exactly as it would have
// without strips.
bool JpegDecoder::State::decodeStrips(const RowConverter& whole) {
  const jpeg_decompress_struct& c = main.cinfo;
  JpegWorkers& workers = JpegWorkers::shared();
  if (c.comps_in_scan != 3 || workers.concurrency() < 2) return false;
  JpegScanLayout layout;
  layout.height = int(c.image_height);
  layout.mcuHeight = c.max_v_samp_factor * DCTSIZE;
  layout.mcusPerRow =
      int((c.image_width + c.max_h_samp_factor * DCTSIZE - 1) / (c.max_h_samp_factor * DCTSIZE));
  layout.mcuRowCount = int(c.total_iMCU_rows);
  layout.restartInterval = int(c.restart_interval);
  layout.scanStart = size - c.src->bytes_in_buffer;
  const std::vector<JpegStrip> strips =
      splitAtRestarts(data, size, layout, workers.concurrency() * kStripsPerThread);
  if (strips.empty()) return false;
  while (stripDecoders.size() < strips.size()) {
    auto decoder = std::make_unique<JpegDecompressor>();
    if (!decoder->create(options.damage, options.memoryLimit)) return false;
    stripDecoders.push_back(std::move(decoder));
  }
  const int vShift = whole.view.vShift;
  const std::size_t count = strips.size();
  std::vector<char> ok(count, 0);
  const bool ran = workers.run(int(count), [&](int i) {
    const JpegStrip& strip = strips[std::size_t(i)];
    JpegDecompressor& d = *stripDecoders[std::size_t(i)];
    d.err.pub.num_warnings = 0;
    if (!d.readHeader(strip.stream.data(), strip.stream.size())) {
      jpeg_abort_decompress(&d.cinfo);
      return;
    }
    const long headerWarnings = d.err.pub.num_warnings;
    std::uint8_t* base[3];
    for (int k = 0; k < 3; ++k)
      base[k] = planes.base[k] + std::size_t(strip.firstMcuRow) * c.comp_info[k].v_samp_factor *
                                     DCTSIZE * planes.stride[k];
    RowConverter rows = whole;
    rows.firstMcuRow = strip.firstMcuRow;
    rows.lastMcuRow = strip.firstMcuRow + strip.mcuRows;
    rows.firstRow = strip.firstMcuRow * layout.mcuHeight + (i > 0 ? vShift : 0);
    rows.endRow = std::min(rows.lastMcuRow * layout.mcuHeight, layout.height) -
                  (std::size_t(i) + 1 < count ? vShift : 0);
    rows.done = rows.firstRow;
    const bool same = d.cinfo.image_width == c.image_width && takesFusedPath(d.cinfo) &&
                      d.cinfo.max_v_samp_factor == c.max_v_samp_factor &&
                      d.cinfo.max_h_samp_factor == c.max_h_samp_factor;
    if (same && d.readRaw(base, planes.stride, RowConverter::rowsDone, &rows) &&
        d.err.pub.num_warnings == headerWarnings && !rows.failed)
      ok[std::size_t(i)] = 1;
    else
      jpeg_abort_decompress(&d.cinfo);
  });
  if (!ran || !std::all_of(ok.begin(), ok.end(), [](char v) { return v != 0; })) return false;
  if (vShift > 0)
    for (std::size_t i = 1; i < count; ++i) {
      const int boundary = strips[i].firstMcuRow * layout.mcuHeight;
      convertYccRows(whole.view, boundary - 1, boundary + 1, whole.bgr, whole.pixels, whole.stride,
                     whole.simd);
    }
  return true;
}

bool JpegDecoder::State::readLibjpeg(bool bgr, std::uint8_t* pixels, std::ptrdiff_t stride,
                                     std::string* error) {
  jpeg_decompress_struct& c = main.cinfo;
  c.out_color_space = bgr ? JCS_EXT_BGR : JCS_RGB;
  if (!readPixelsStep(&c, &main.err, pixels, stride, c.image_width, c.image_height))
    return fail(error);
  lastPath = JpegPath::kLibjpeg;
  return true;
}

bool JpegDecoder::State::readFused(bool bgr, std::uint8_t* pixels, std::ptrdiff_t stride,
                                   std::string* error) {
  RowConverter rows;
  try {
    planes.prepare(main.cinfo);
    rows.view = planes.view(main.cinfo);
    rows.bgr = bgr;
    rows.pixels = pixels;
    rows.stride = stride;
    rows.simd = options.simd;
    rows.mcuHeight = main.cinfo.max_v_samp_factor * DCTSIZE;
    rows.lastMcuRow = int(main.cinfo.total_iMCU_rows);
    rows.endRow = rows.view.height;
    if (options.path == JpegPath::kFusedThreads) {
      if (!decodeStrips(rows)) return readLibjpeg(bgr, pixels, stride, error);
      jpeg_abort_decompress(&main.cinfo);
      lastPath = JpegPath::kFusedThreads;
      return true;
    }
  } catch (const std::bad_alloc&) {
    jpeg_abort_decompress(&main.cinfo);
    return failWith(error, "Out of memory for the decoded JPEG planes");
  }
  if (!main.readRaw(planes.base, planes.stride, RowConverter::rowsDone, &rows)) return fail(error);
  if (rows.failed) {
    jpeg_abort_decompress(&main.cinfo);
    return failWith(error, "Out of memory for a JPEG row buffer");
  }
  lastPath = JpegPath::kFused;
  return true;
}

JpegDecoder::JpegDecoder(std::unique_ptr<State> state) : state_(std::move(state)) {}

JpegDecoder::~JpegDecoder() = default;

namespace {

// TARNELO_JPEG_PATH (libjpeg, fused) holds every decoder to that path (or libjpeg's, for
// pictures the fused pass does not take), to measure what the paths cost.
JpegPath environmentPathCap() {
  const char* value = std::getenv("TARNELO_JPEG_PATH");
  const std::string_view v = value ? value : "";
  if (v == "libjpeg") return JpegPath::kLibjpeg;
  if (v == "fused") return JpegPath::kFused;
  return JpegPath::kFusedThreads;
}

}  // namespace

std::unique_ptr<JpegDecoder> JpegDecoder::create(const JpegDecoderOptions& options,
                                                 std::string* error) {
  auto state = std::make_unique<State>();
  state->options = options;
  state->options.path = std::min(options.path, environmentPathCap());
  if (!state->main.create(options.damage, options.memoryLimit)) {
    failWith(error, state->main.err.message);
    return nullptr;
  }
  return std::unique_ptr<JpegDecoder>(new JpegDecoder(std::move(state)));
}

bool JpegDecoder::readHeader(const std::uint8_t* data, std::size_t size, int* width, int* height,
                             std::string* error) {
  State& s = *state_;
  // Whatever the last picture left (a header read without its pixels) is dropped.
  jpeg_abort_decompress(&s.main.cinfo);
  s.headerRead = false;
  if (!s.main.readHeader(data, size)) return s.fail(error);
  s.headerRead = true;
  s.data = data;
  s.size = size;
  *width = int(s.main.cinfo.image_width);
  *height = int(s.main.cinfo.image_height);
  return true;
}

bool JpegDecoder::readPixels(JpegPixelOrder order, std::uint8_t* pixels, std::ptrdiff_t stride,
                             std::string* error) {
  State& s = *state_;
  if (!s.headerRead) return failWith(error, "No JPEG header was read");
  s.headerRead = false;
  const jpeg_decompress_struct& c = s.main.cinfo;
  const bool bgr = order == JpegPixelOrder::kBgr;
  const bool fused = s.options.path == JpegPath::kFused ||
                     (s.options.path == JpegPath::kFusedThreads &&
                      long(c.image_width) * long(c.image_height) > s.options.threadedPixelsAbove);
  if (fused && takesFusedPath(c)) return s.readFused(bgr, pixels, stride, error);
  return s.readLibjpeg(bgr, pixels, stride, error);
}

JpegPath JpegDecoder::lastPath() const {
  return state_->lastPath;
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
  if (!decoder->readPixels(order, pixels->data(), static_cast<std::ptrdiff_t>(stride), error))
    return false;
  *width = w;
  *height = h;
  return true;
}

bool encodeJpeg(const std::uint8_t* rgb, int width, int height, int quality,
                std::vector<std::uint8_t>* out, std::string* error, int restartRows) {
  std::vector<std::uint8_t> bytes;
  VectorDestination dest{};
  dest.pub.init_destination = initDestination;
  dest.pub.empty_output_buffer = emptyDestination;
  dest.pub.term_destination = termDestination;
  dest.bytes = &bytes;
  jpeg_compress_struct cinfo{};
  JpegErrorManager err{};
  cinfo.err = initJpegErrorManager(&err, JpegDamage::kIgnore);
  const bool ok = compressStep(&cinfo, &err, &dest.pub, rgb, width, height, quality, restartRows);
  jpeg_destroy_compress(&cinfo);
  if (!ok) return failWith(error, err.message);
  *out = std::move(bytes);
  return true;
}
