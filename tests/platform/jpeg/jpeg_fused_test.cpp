// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The fused path (raw planes, our upsampling and colour pass) and its restart-interval strips
// give libjpeg's own pixels byte for byte, and every stream they do not take stays on
// libjpeg's path.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

// clang-format off: jpeglib.h needs FILE declared first.
#include <jpeglib.h>
// clang-format on

#include "platform/jpeg/jpeg_codec.h"
#include "platform/jpeg/jpeg_fused_rows.h"
#include "platform/jpeg/jpeg_workers.h"

namespace {

struct Encoding {
  // 2 x 2 is 4:2:0 with MCUs of 16 x 16 pixels, 2 x 1 is 4:2:2 with 16 x 8, and 1 x 1 is 4:4:4
  // with 8 x 8. Brace-initialised cases rely on the order of these first five fields.
  int lumaH = 2, lumaV = 2;  // luma sampling factors; chroma is 1 x 1
  int quality = 85;
  // When this is above 0 libjpeg works out the interval from it and ignores restartMcus; both at 0
  // means no restart markers.
  int restartRows = 0;  // restart interval in MCU rows
  int restartMcus = 0;  // or in MCUs
  bool progressive = false;
  bool arithmetic = false;
  // The colour space stored in the file. The space of the input pixels follows from `components`
  // instead.
  J_COLOR_SPACE space = JCS_YCbCr;
  int components = 3;
};

// Smooth gradients with noise on top: photograph-like, with chroma that varies everywhere.
std::vector<std::uint8_t> picture(int w, int h, int components, std::uint32_t seed) {
  std::vector<std::uint8_t> px(std::size_t(w) * h * components);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      for (int c = 0; c < components; ++c) {
        // The multiplication wraps at 32 bits by design. The top five bits give the noise, 0 to
        // 31, which less 16 is -16 to 15.
        seed = seed * 1664525u + 1013904223u;
        // Each component gets its own slope in x and y. For the third the sum can pass 255, and
        // the mask then wraps it, which adds a hard edge. The noise is clamped instead, so 3 - 16
        // becomes 0.
        const int base = (x * (40 + 70 * c) / (w + 1) + y * (200 - 60 * c) / (h + 1)) & 255;
        px[(std::size_t(y) * w + x) * components + c] =
            std::uint8_t(std::clamp(base + int(seed >> 27) - 16, 0, 255));
      }
  return px;
}

struct EncodeError {
  // Must stay the first member: the error handler receives a pointer to it and casts that back to
  // EncodeError to find the jump buffer.
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

// Encodes with libjpeg directly, for the sampling factors and stream kinds the wrapper's own
// encoder does not offer. Empty on failure.
std::vector<std::uint8_t> encode(const std::vector<std::uint8_t>& px, int w, int h,
                                 const Encoding& e) {
  jpeg_compress_struct cinfo{};
  EncodeError err{};
  cinfo.err = jpeg_std_error(&err.pub);
  // libjpeg's default handler ends the process, which would take the whole test run with it. The
  // handler may not return either, so it jumps back to the setjmp below.
  err.pub.error_exit = [](j_common_ptr c) {
    std::longjmp(reinterpret_cast<EncodeError*>(c->err)->jump, 1);
  };
  unsigned char* out = nullptr;
  unsigned long size = 0;
  // Set before the first libjpeg call that can fail. A jump skips destructors, so the result
  // vector is built only after the last libjpeg call.
  if (setjmp(err.jump) != 0) {
    jpeg_destroy_compress(&cinfo);
    std::free(out);
    return {};
  }
  jpeg_create_compress(&cinfo);
  // With `out` null libjpeg allocates the buffer itself and enlarges it as needed; it is released
  // here with free(), since destroying the compressor leaves it alone.
  jpeg_mem_dest(&cinfo, &out, &size);
  cinfo.image_width = JDIMENSION(w);
  cinfo.image_height = JDIMENSION(h);
  cinfo.input_components = e.components;
  // Has to be known before jpeg_set_defaults(), which derives the other settings from it.
  cinfo.in_color_space = e.components == 1 ? JCS_GRAYSCALE : e.components == 4 ? JCS_CMYK : JCS_RGB;
  jpeg_set_defaults(&cinfo);
  // Resets the sampling factors of every component, so the ones wanted are filled in after it.
  jpeg_set_colorspace(&cinfo, e.space);
  jpeg_set_quality(&cinfo, e.quality, TRUE);
  if (e.components == 3) {
    cinfo.comp_info[0].h_samp_factor = e.lumaH;
    cinfo.comp_info[0].v_samp_factor = e.lumaV;
  }
  cinfo.restart_in_rows = e.restartRows;
  cinfo.restart_interval = JDIMENSION(e.restartMcus);
  cinfo.arith_code = e.arithmetic ? TRUE : FALSE;
  // Builds the scan script from the number of components and the colour space, so it follows the
  // calls that set those.
  if (e.progressive) jpeg_simple_progression(&cinfo);
  jpeg_start_compress(&cinfo, TRUE);
  const int rowBytes = w * e.components;
  // next_scanline is advanced by jpeg_write_scanlines(). The const_cast is there for the library's
  // type; the row is only read.
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<JSAMPROW>(px.data() + std::size_t(cinfo.next_scanline) * rowBytes);
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  // Flushes the last bytes and stores the final pointer and size, so neither is used before this.
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::vector<std::uint8_t> bytes(out, out + size);
  std::free(out);
  return bytes;
}

struct Decoded {
  bool ok = false;
  std::string error;
  std::vector<std::uint8_t> pixels;
  // Keeps this default when no pixels were asked for, so a path means something only together with
  // `ok`.
  JpegPath path = JpegPath::kLibjpeg;
};

// Rows come back top-down; `bottomUp` decodes them into a bottom-up buffer first. These
// small pictures take the worker threads whenever they split (`threadedPixelsAbove` 0)
// unless `threadedPixelsAbove` says otherwise.
Decoded decode(const std::vector<std::uint8_t>& jpeg, std::size_t size, JpegPath path,
               JpegSimd simd, JpegPixelOrder order, JpegDamage damage = JpegDamage::kFail,
               bool bottomUp = false, long threadedPixelsAbove = 0) {
  Decoded d;
  JpegDecoderOptions options;
  options.damage = damage;
  options.path = path;
  options.simd = simd;
  options.threadedPixelsAbove = threadedPixelsAbove;
  auto decoder = JpegDecoder::create(options, &d.error);
  int w = 0, h = 0;
  // A decoder or header failure returns with `ok` false, no pixels and the message in `error`.
  if (!decoder || !decoder->readHeader(jpeg.data(), size, &w, &h, &d.error)) return d;
  // For a width of 64 the stride is 197 bytes. The comparisons include the five padding bytes, so
  // a kernel that writes beyond its row shows up as a difference.
  const std::size_t stride = std::size_t(w) * 3 + 5;  // padded rows: the stride is honoured
  d.pixels.assign(stride * std::size_t(h), 0x5A);
  if (!bottomUp) {
    d.ok = decoder->readPixels(order, d.pixels.data(), std::ptrdiff_t(stride), &d.error);
  } else {
    std::vector<std::uint8_t> up(d.pixels.size(), 0x5A);
    // Starts at the last row with a negative stride, so the picture's first row is written at the
    // end of the buffer. The loop below turns the rows round again, to compare with a top-down
    // result.
    d.ok = decoder->readPixels(order, up.data() + (std::size_t(h) - 1) * stride,
                               -std::ptrdiff_t(stride), &d.error);
    for (int r = 0; r < h; ++r)
      std::copy_n(up.data() + std::size_t(h - 1 - r) * stride, stride,
                  d.pixels.data() + std::size_t(r) * stride);
  }
  d.path = decoder->lastPath();
  return d;
}

// On a processor without AVX2 the tests run with the scalar kernels alone and still pass.
std::vector<JpegSimd> simdLevels() {
  std::vector<JpegSimd> levels = {JpegSimd::kScalar};
  if (bestJpegSimd() == JpegSimd::kAvx2) levels.push_back(JpegSimd::kAvx2);
  return levels;
}

const char* name(JpegSimd s) {
  return s == JpegSimd::kAvx2 ? "avx2" : "scalar";
}

bool threadsAvailable() {
  // The number includes the calling thread, as a pool of 3 reporting 4 shows below, so 1 means
  // there are no workers.
  return JpegWorkers::shared().concurrency() > 1;
}

TEST(JpegFused, EverySamplingSizeAndQualityGivesLibjpegsPixels) {
  const std::array<int, 2> samplings[] = {{1, 1}, {2, 1}, {2, 2}};
  // Mostly small or odd sizes, where chroma has half a sample at the edge, a row is shorter than a
  // vector step or the last MCU is partly filled. The larger ones run through the vector steps.
  const std::array<int, 2> sizes[] = {{1, 1},   {1, 19},  {19, 1},  {2, 2},    {3, 3},
                                      {4, 6},   {5, 4},   {6, 7},   {7, 9},    {16, 16},
                                      {17, 15}, {33, 18}, {64, 48}, {101, 77}, {250, 3}};
  const int qualities[] = {30, 75, 95, 100};
  std::uint32_t seed = 7;
  for (const auto& s : samplings)
    for (const auto& size : sizes)
      for (const int q : qualities) {
        const int w = size[0], h = size[1];
        // A new seed for each picture varies the noise between the cases.
        const auto jpeg = encode(picture(w, h, 3, ++seed), w, h, {s[0], s[1], q});
        ASSERT_FALSE(jpeg.empty());
        for (const JpegPixelOrder order : {JpegPixelOrder::kRgb, JpegPixelOrder::kBgr}) {
          const Decoded want =
              decode(jpeg, jpeg.size(), JpegPath::kLibjpeg, JpegSimd::kScalar, order);
          ASSERT_TRUE(want.ok) << want.error;
          for (const JpegSimd simd : simdLevels()) {
            // Pairs each byte order with one row direction, so both directions are covered without
            // doubling the runs. The reference is top-down in both cases.
            const bool bottomUp = order == JpegPixelOrder::kBgr;  // as the bitmap lies
            const Decoded got = decode(jpeg, jpeg.size(), JpegPath::kFused, simd, order,
                                       JpegDamage::kFail, bottomUp);
            const std::string where = std::to_string(s[0]) + "x" + std::to_string(s[1]) + " " +
                                      std::to_string(w) + "x" + std::to_string(h) + " q" +
                                      std::to_string(q) + " " + name(simd);
            ASSERT_TRUE(got.ok) << where << ": " << got.error;
            // Without this a fall back to libjpeg would compare libjpeg with itself and pass.
            EXPECT_EQ(JpegPath::kFused, got.path) << where;
            ASSERT_EQ(want.pixels, got.pixels) << where;
          }
        }
      }
}

// A restart marker resets the decoder's state, so intervals of whole MCU rows can be decoded
// independently. The first case has 200 / 16, rounded up to 13, MCU rows and as many intervals.
TEST(JpegFused, RestartStripsOnWorkersGiveLibjpegsPixels) {
  struct Case {
    int w, h, lumaH, lumaV, restartRows, restartMcus;
    bool strips;  // the interval is whole MCU rows, so the picture splits
  };
  const Case cases[] = {
      {64, 200, 2, 2, 1, 0, true},  {97, 131, 2, 2, 1, 0, true}, {97, 131, 2, 1, 2, 0, true},
      {40, 300, 1, 1, 3, 0, true},  {1, 257, 2, 2, 1, 0, true},  {333, 70, 2, 1, 1, 0, true},
      {64, 200, 2, 2, 0, 3, false},  // 3 MCUs of a 4-MCU row
      {64, 16, 2, 2, 1, 0, false},   // one MCU row: nothing to split
  };
  std::uint32_t seed = 100;
  for (const Case& c : cases) {
    Encoding e{c.lumaH, c.lumaV, 80, c.restartRows, c.restartMcus};
    const auto jpeg = encode(picture(c.w, c.h, 3, ++seed), c.w, c.h, e);
    ASSERT_FALSE(jpeg.empty());
    const std::string where = std::to_string(c.w) + "x" + std::to_string(c.h) + " sampling " +
                              std::to_string(c.lumaH) + "x" + std::to_string(c.lumaV);
    const Decoded want =
        decode(jpeg, jpeg.size(), JpegPath::kLibjpeg, JpegSimd::kScalar, JpegPixelOrder::kBgr);
    ASSERT_TRUE(want.ok) << want.error;
    for (const JpegSimd simd : simdLevels()) {
      const Decoded got = decode(jpeg, jpeg.size(), JpegPath::kFusedThreads, simd,
                                 JpegPixelOrder::kBgr, JpegDamage::kFail, true);
      ASSERT_TRUE(got.ok) << where << ": " << got.error;
      // The path depends on the machine having workers, but the pixels must match either way. A
      // picture that cannot be split goes to libjpeg's path and not to the fused path on one
      // thread.
      if (threadsAvailable()) {
        EXPECT_EQ(c.strips ? JpegPath::kFusedThreads : JpegPath::kLibjpeg, got.path) << where;
      }
      EXPECT_EQ(want.pixels, got.pixels) << where << " " << name(simd);
    }
  }
}

// A picture no larger than the threshold stays on libjpeg's path on the calling thread even
// when it splits; one pixel more and it takes the workers.
TEST(JpegFused, OnlyPicturesAboveTheThresholdTakeTheWorkers) {
  if (!threadsAvailable()) GTEST_SKIP() << "one processor: no worker threads";
  const int w = 64, h = 200;
  // A restart interval of one MCU row, so the picture could be split and the threshold alone
  // decides.
  const auto jpeg = encode(picture(w, h, 3, 9), w, h, {2, 2, 80, 1});
  ASSERT_FALSE(jpeg.empty());
  const Decoded want =
      decode(jpeg, jpeg.size(), JpegPath::kLibjpeg, JpegSimd::kScalar, JpegPixelOrder::kBgr);
  ASSERT_TRUE(want.ok) << want.error;
  // The picture has 64 * 200 = 12800 pixels. A threshold of 12800 is not exceeded and keeps it on
  // libjpeg's path; 12799 sends it to the workers.
  for (const auto& [above, path] : {std::pair{long(w) * h, JpegPath::kLibjpeg},
                                    std::pair{long(w) * h - 1, JpegPath::kFusedThreads}}) {
    const Decoded got = decode(jpeg, jpeg.size(), JpegPath::kFusedThreads, JpegSimd::kBest,
                               JpegPixelOrder::kBgr, JpegDamage::kFail, false, above);
    ASSERT_TRUE(got.ok) << got.error;
    EXPECT_EQ(path, got.path) << "threshold " << above;
    EXPECT_EQ(want.pixels, got.pixels) << "threshold " << above;
  }
}

TEST(JpegFused, DamagedRestartStreamsFailOrFillInAsLibjpegDoes) {
  const int w = 96, h = 160;
  // 160 rows make 10 MCU rows, with a restart marker between each two: 9 markers, the first
  // numbered 0. The cases below use them up to index 6.
  const auto good = encode(picture(w, h, 3, 5), w, h, {2, 2, 85, 1});
  ASSERT_FALSE(good.empty());
  // Starts the marker search at the scan, so bytes in the header tables are not taken for restart
  // markers.
  std::size_t scan = 0;
  while (!(good[scan] == 0xFF && good[scan + 1] == 0xDA))
    ++scan;
  std::vector<std::size_t> restarts;
  for (std::size_t i = scan; i + 1 < good.size(); ++i)
    if (good[i] == 0xFF && good[i + 1] >= 0xD0 && good[i + 1] <= 0xD7) restarts.push_back(i);
  ASSERT_GE(restarts.size(), 8u);

  // Both helpers work on a copy, so each case damages the intact stream in one place only.
  auto changed = [&](std::size_t at, std::uint8_t value) {
    std::vector<std::uint8_t> bad = good;
    bad[at] = value;
    return bad;
  };
  auto without = [&](std::size_t at, std::size_t count) {
    std::vector<std::uint8_t> bad = good;
    bad.erase(bad.begin() + std::ptrdiff_t(at), bad.begin() + std::ptrdiff_t(at + count));
    return bad;
  };
  struct Case {
    const char* name;
    std::vector<std::uint8_t> data;
    std::size_t size;
  };
  // Ten bytes on from the sixth marker, so the cut falls inside an interval after several complete
  // ones.
  const std::size_t lateInterval = restarts[5] + 10;
  // `size` is what the decoder is told, so a truncation needs only a smaller number, while a case
  // that removes bytes must subtract them. In the wrongly numbered case marker 3 claims to be 6.
  const Case cases[] = {
      {"truncated in a late interval", good, lateInterval},
      {"truncated before EOI", good, good.size() - 2},
      {"restart marker numbered wrong", changed(restarts[3] + 1, 0xD6), good.size()},
      {"restart marker missing", without(restarts[4], 2), good.size() - 2},
      {"scan bytes garbled", changed(restarts[6] - 3, 0xFF), good.size()},
      // Damaged entropy-coded data with the markers intact: the picture splits into strips.
      {"scan bytes flipped", changed(restarts[6] - 20, std::uint8_t(good[restarts[6] - 20] ^ 0x5A)),
       good.size()},
      {"an interval cut short", without(restarts[6] - 40, 30), good.size() - 30},
      {"a stray marker in the scan", changed(restarts[2] + 3, 0xFF), good.size()},
      {"intact", good, good.size()},
  };
  for (const Case& c : cases)
    for (const JpegDamage damage : {JpegDamage::kFail, JpegDamage::kIgnore}) {
      const std::string where =
          std::string(c.name) + (damage == JpegDamage::kFail ? " (fail)" : " (fill in)");
      // libjpeg decodes the same damaged bytes under the same policy, and whatever it does is the
      // expected result: no outcome is written into the cases.
      const Decoded want = decode(c.data, c.size, JpegPath::kLibjpeg, JpegSimd::kScalar,
                                  JpegPixelOrder::kRgb, damage);
      const Decoded got = decode(c.data, c.size, JpegPath::kFusedThreads, JpegSimd::kBest,
                                 JpegPixelOrder::kRgb, damage);
      ASSERT_EQ(want.ok, got.ok) << where << ": " << want.error << " / " << got.error;
      if (want.ok) {
        EXPECT_EQ(want.pixels, got.pixels) << where;
      } else {
        // The texts must match too, so a caller cannot tell from a failure which path was tried.
        EXPECT_EQ(want.error, got.error) << where;
      }
    }
}

TEST(JpegFused, OtherStreamsStayOnLibjpegsPath) {
  struct Case {
    const char* name;
    Encoding encoding;
    bool decodes;  // CMYK does not convert to three components
  };
  // The sampling factors not taken by the fused path: chroma at a quarter of the width, and chroma
  // halved in height only.
  Encoding s411{4, 1};
  Encoding s440{1, 2};
  Encoding grey;
  grey.components = 1;
  grey.space = JCS_GRAYSCALE;
  Encoding progressive;
  progressive.progressive = true;
  Encoding arithmetic;
  arithmetic.arithmetic = true;
  // Stores red, green and blue as they are, so three components alone do not mean YCbCr.
  Encoding rgb;
  rgb.space = JCS_RGB;
  Encoding cmyk;
  cmyk.components = 4;
  cmyk.space = JCS_CMYK;
  const Case cases[] = {
      {"4:1:1", s411, true},
      {"4:4:0", s440, true},
      {"greyscale", grey, true},
      {"progressive", progressive, true},
      {"arithmetic", arithmetic, true},
      {"RGB components", rgb, true},
      {"CMYK", cmyk, false},
  };
  const int w = 37, h = 29;
  for (const Case& c : cases) {
    const auto jpeg = encode(picture(w, h, c.encoding.components, 3), w, h, c.encoding);
    ASSERT_FALSE(jpeg.empty()) << c.name;
    // Asks for the fused path with threads and the best kernels, so ending on libjpeg's path is
    // the decoder's own choice.
    const Decoded got =
        decode(jpeg, jpeg.size(), JpegPath::kFusedThreads, JpegSimd::kBest, JpegPixelOrder::kRgb);
    EXPECT_EQ(c.decodes, got.ok) << c.name << ": " << got.error;
    if (c.decodes) {
      EXPECT_EQ(JpegPath::kLibjpeg, got.path) << c.name;
    }
  }
}

// The AVX2 colour arithmetic (libjpeg's constants split into 16-bit factors) against the
// table-driven scalar kernel, for every (Y, Cb, Cr), in both byte orders; the row's length
// takes the kernel's 32-pixel steps, its 16-pixel step and its one-pixel tail.
TEST(JpegFused, Avx2ColourEqualsTheTablesForEveryInput) {
  if (bestJpegSimd() != JpegSimd::kAvx2) GTEST_SKIP() << "no AVX2 on this processor";
  const auto& scalar = jpeg_fused::scalarKernels();
  const auto& avx2 = jpeg_fused::avx2Kernels();
  // 277 pixels: eight steps of 32, one of 16 and a tail of 5.
  constexpr int n = 256 + 16 + 5;
  std::vector<std::uint8_t> y(n);
  // 7 is odd, so the first 256 entries modulo 256 take each luma value exactly once, and all of
  // them lie in the 32-pixel steps.
  for (int i = 0; i < n; ++i)
    y[std::size_t(i)] = std::uint8_t(i * 7);
  std::vector<std::int16_t> cb(n), cr(n);
  std::vector<std::uint8_t> want(n * 3), got(n * 3);
  for (const bool bgr : {true, false})
    for (int b = 0; b < 256; ++b)
      for (int r = 0; r < 256; ++r) {
        // One chroma pair fills the whole row, so a single call tests it against every luma value.
        // The loops make 65536 pairs for each byte order.
        std::fill(cb.begin(), cb.end(), std::int16_t(b));
        std::fill(cr.begin(), cr.end(), std::int16_t(r));
        scalar.colour(y.data(), cb.data(), cr.data(), n, bgr, want.data());
        avx2.colour(y.data(), cb.data(), cr.data(), n, bgr, got.data());
        ASSERT_EQ(want, got) << "Cb " << b << " Cr " << r << (bgr ? " BGR" : " RGB");
      }
}

TEST(JpegWorkers, EveryCallRunsOnceAndAThrowIsReported) {
  JpegWorkers workers(3);
  // Three threads and the caller, which works too.
  EXPECT_EQ(4, workers.concurrency());
  constexpr int kCalls = 50;
  std::array<std::atomic<int>, kCalls> runs{};
  // Two callers at once share the pool.
  auto batch = [&] { return workers.run(kCalls, [&](int i) { runs[std::size_t(i)]++; }); };
  bool first = false;
  std::thread other([&] { first = batch(); });
  const bool second = batch();
  // Joined before `first` is read: it is a plain bool written by the other thread.
  other.join();
  EXPECT_TRUE(first);
  EXPECT_TRUE(second);
  // Once for each of the two batches: a call lost or repeated between the callers would give
  // another number.
  for (int i = 0; i < kCalls; ++i)
    EXPECT_EQ(2, runs[std::size_t(i)].load()) << i;

  std::atomic<int> done{0};
  // The exception does not leave run(); it is reported as false, and only after the remaining
  // calls are done, so 8 - 1 = 7 have counted.
  EXPECT_FALSE(workers.run(8, [&](int i) {
    if (i == 5) throw std::runtime_error("thrown on a worker");
    done++;
  }));
  EXPECT_EQ(7, done.load()) << "the other calls still ran";
}

}  // namespace
