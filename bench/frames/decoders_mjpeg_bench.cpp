// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Benchmarks of Motion-JPEG decoding into the bottom-up 24-bit bitmap at three frame sizes: the
// libjpeg API with its defaults, TurboJPEG, and FFmpeg's decoder with swscale, with their ratios
// to each other and to the memcpy of the output (decoders_bench.cpp) printed at the end.
// Then our decoder's three paths on the virtual camera's photograph-like picture at 1080p and
// 4K (4:2:0, quality 85, a restart marker per MCU row as the camera sends it, and without):
// libjpeg's own output path, the fused pass, and the fused pass with restart strips on the
// worker threads; wall and whole-process processor time per frame.
#include <benchmark/benchmark.h>

#include <jpeglib.h>
#include <turbojpeg.h>
#include <cstdio>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
#include <libswscale/swscale.h>
}

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "bench/frames/decoders_bench_support.h"
#include "bench/support/bench_support.h"
#include "platform/dshow/virtual_camera/photo_picture.h"
#include "platform/jpeg/jpeg_codec.h"

namespace {

// A picture with smooth areas, edges and some fine texture, like a camera's, so that entropy
// decoding has realistic work.
std::vector<std::uint8_t> testPicture(int w, int h) {
  std::vector<std::uint8_t> rgb(static_cast<std::size_t>(3 * w * h));
  std::uint32_t seed = 12345;
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      seed = seed * 1664525 + 1013904223;
      const int noise = static_cast<int>(seed >> 28) - 8;
      const bool inDisc = (x - w / 2) * (x - w / 2) + (y - h / 2) * (y - h / 2) < h * h / 9;
      const double wave = std::sin(x / 17.0) * std::cos(y / 23.0);
      std::uint8_t* p = rgb.data() + 3 * (y * w + x);
      p[0] = static_cast<std::uint8_t>(std::clamp(255 * x / w + noise, 0, 255));
      p[1] =
          static_cast<std::uint8_t>(std::clamp(inDisc ? 200 + noise : 255 * y / h + noise, 0, 255));
      p[2] =
          static_cast<std::uint8_t>(std::clamp(static_cast<int>(128 + 90 * wave) + noise, 0, 255));
    }
  }
  return rgb;
}

// Compresses the test picture as a camera's Motion-JPEG frame: 4:2:2, quality 85.
std::vector<std::uint8_t> jpegFrame(int w, int h) {
  const std::vector<std::uint8_t> rgb = testPicture(w, h);
  jpeg_compress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_compress(&cinfo);
  unsigned char* buffer = nullptr;
  unsigned long size = 0;
  jpeg_mem_dest(&cinfo, &buffer, &size);
  cinfo.image_width = static_cast<JDIMENSION>(w);
  cinfo.image_height = static_cast<JDIMENSION>(h);
  cinfo.input_components = 3;
  cinfo.in_color_space = JCS_RGB;
  jpeg_set_defaults(&cinfo);
  jpeg_set_quality(&cinfo, 85, TRUE);
  cinfo.comp_info[0].h_samp_factor = 2;
  cinfo.comp_info[0].v_samp_factor = 1;
  cinfo.comp_info[1].h_samp_factor = cinfo.comp_info[1].v_samp_factor = 1;
  cinfo.comp_info[2].h_samp_factor = cinfo.comp_info[2].v_samp_factor = 1;
  jpeg_start_compress(&cinfo, TRUE);
  while (cinfo.next_scanline < cinfo.image_height) {
    JSAMPROW row = const_cast<std::uint8_t*>(rgb.data()) + 3 * w * cinfo.next_scanline;
    jpeg_write_scanlines(&cinfo, &row, 1);
  }
  jpeg_finish_compress(&cinfo);
  jpeg_destroy_compress(&cinfo);
  std::vector<std::uint8_t> jpeg(buffer, buffer + size);
  std::free(buffer);
  return jpeg;
}

void BM_Libjpeg(benchmark::State& state, FrameSize size, std::string name) {
  const std::vector<std::uint8_t> jpeg = jpegFrame(size.width, size.height);
  BottomUpBitmap out(size.width, size.height);
  jpeg_decompress_struct cinfo;
  jpeg_error_mgr jerr;
  cinfo.err = jpeg_std_error(&jerr);
  jpeg_create_decompress(&cinfo);
  {
    RatioTimer timer(state, name);
    for (auto _ : state) {
      jpeg_mem_src(&cinfo, jpeg.data(), jpeg.size());
      jpeg_read_header(&cinfo, TRUE);
      cinfo.out_color_space =
          JCS_EXT_BGR;  // otherwise the defaults: accurate DCT, fancy upsampling
      jpeg_start_decompress(&cinfo);
      while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = out.topRow() + out.stride() * cinfo.output_scanline;
        jpeg_read_scanlines(&cinfo, &row, 1);
      }
      jpeg_finish_decompress(&cinfo);
      benchmark::ClobberMemory();
    }
  }
  jpeg_destroy_decompress(&cinfo);
  state.counters["jpeg_kB"] = static_cast<double>(jpeg.size()) / 1024.0;
}

void BM_TurboJpeg(benchmark::State& state, FrameSize size, std::string name) {
  const std::vector<std::uint8_t> jpeg = jpegFrame(size.width, size.height);
  BottomUpBitmap out(size.width, size.height);
  tjhandle handle = tjInitDecompress();
  {
    RatioTimer timer(state, name);
    for (auto _ : state) {
      if (tjDecompress2(handle, jpeg.data(), static_cast<unsigned long>(jpeg.size()),
                        out.pixels.data(), size.width, static_cast<int>(out.rowBytes), size.height,
                        TJPF_BGR, TJFLAG_BOTTOMUP) != 0) {
        state.SkipWithError(tjGetErrorStr2(handle));
        break;
      }
      benchmark::ClobberMemory();
    }
  }
  tjDestroy(handle);
}

void BM_Ffmpeg(benchmark::State& state, FrameSize size, std::string name) {
  const std::vector<std::uint8_t> jpeg = jpegFrame(size.width, size.height);
  BottomUpBitmap out(size.width, size.height);
  // swscale warns on every frame that the decoder's full-range "yuvj" formats are deprecated.
  av_log_set_level(AV_LOG_ERROR);
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
  AVCodecContext* context = codec != nullptr ? avcodec_alloc_context3(codec) : nullptr;
  if (context == nullptr || avcodec_open2(context, codec, nullptr) < 0) {
    state.SkipWithError("no MJPEG decoder");
    avcodec_free_context(&context);
    return;
  }
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  // The decoder may read a few bytes past the data: the packet gets the padding it asks for.
  std::vector<std::uint8_t> padded(jpeg.size() + AV_INPUT_BUFFER_PADDING_SIZE, 0);
  std::memcpy(padded.data(), jpeg.data(), jpeg.size());
  SwsContext* scaler = nullptr;
  uint8_t* const destination[1] = {out.topRow()};
  const int destinationStride[1] = {-static_cast<int>(out.rowBytes)};
  {
    RatioTimer timer(state, name);
    for (auto _ : state) {
      packet->data = padded.data();
      packet->size = static_cast<int>(jpeg.size());
      if (avcodec_send_packet(context, packet) < 0 || avcodec_receive_frame(context, frame) < 0) {
        state.SkipWithError("MJPEG decoding failed");
        break;
      }
      scaler = sws_getCachedContext(
          scaler, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format),
          size.width, size.height, AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr);
      sws_scale(scaler, frame->data, frame->linesize, 0, frame->height, destination,
                destinationStride);
      av_frame_unref(frame);
      benchmark::ClobberMemory();
    }
  }
  sws_freeContext(scaler);
  av_frame_free(&frame);
  packet->data = nullptr;
  packet->size = 0;
  av_packet_free(&packet);
  avcodec_free_context(&context);
}

// ---- our decoder's paths on the photograph-like picture ----

double processCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

double wallSeconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

std::vector<std::uint8_t> photoJpeg(FrameSize size, bool restarts) {
  std::vector<std::uint8_t> rgb(std::size_t(size.width) * size.height * 3);
  renderPhotoPictureRgb(0, size.width, size.height, rgb.data());
  std::vector<std::uint8_t> jpeg;
  encodeJpeg(rgb.data(), size.width, size.height, 85, &jpeg, nullptr, restarts ? 1 : 0);
  return jpeg;
}

// Records wall time per frame for the ratios (the threaded path's work is spread over
// threads, so the calling thread's processor time would say nothing), and the process's
// processor time per frame as a counter beside it.
void BM_OurPath(benchmark::State& state, FrameSize size, JpegPath path, bool restarts,
                std::string name) {
  const std::vector<std::uint8_t> jpeg = photoJpeg(size, restarts);
  BottomUpBitmap out(size.width, size.height);
  JpegDecoderOptions options;
  options.path = path;
  std::string error;
  auto decoder = JpegDecoder::create(options, &error);
  const double wall0 = wallSeconds(), cpu0 = processCpuSeconds();
  for (auto _ : state) {
    int w = 0, h = 0;
    if (!decoder || !decoder->readHeader(jpeg.data(), jpeg.size(), &w, &h, &error) ||
        !decoder->readPixels(JpegPixelOrder::kBgr, out.topRow(), out.stride(), &error)) {
      state.SkipWithError(error.c_str());
      break;
    }
    benchmark::ClobberMemory();
  }
  const double n = static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
  const double wall = (wallSeconds() - wall0) / n, cpu = (processCpuSeconds() - cpu0) / n;
  if (state.iterations() > 0) RatioReport::Get().Record(name, state.iterations(), wall);
  state.counters["wall_ms"] = wall * 1e3;
  state.counters["cpu_ms"] = cpu * 1e3;
  state.counters["frame_interval_share"] = wall / (1.0 / 30);
  state.counters["jpeg_kB"] = static_cast<double>(jpeg.size()) / 1024.0;
  if (decoder) state.counters["path_taken"] = static_cast<double>(decoder->lastPath());
}

void registerOurPaths() {
  constexpr FrameSize kPhotoSizes[] = {{1920, 1080}, {3840, 2160}};
  struct Variant {
    const char* name;
    JpegPath path;
  };
  const Variant variants[] = {{"libjpeg path", JpegPath::kLibjpeg},
                              {"fused", JpegPath::kFused},
                              {"fused+threads", JpegPath::kFusedThreads}};
  for (const FrameSize& size : kPhotoSizes)
    for (const bool restarts : {true, false}) {
      const std::string suffix =
          std::string(restarts ? " restarts" : " no restarts") + "/" + sizeName(size);
      std::string baseline;
      for (const Variant& v : variants) {
        const std::string name = std::string("MJPG photo ") + v.name + suffix;
        registerSized(name, size, BM_OurPath, v.path, restarts, name);
        if (baseline.empty())
          baseline = name;
        else
          RatioReport::Get().Compare(name, baseline);
      }
    }
}

struct Registration {
  Registration() {
    for (const FrameSize& size : kFrameSizes) {
      const std::string suffix = "/" + sizeName(size);
      const std::string memcpyName = memcpyOutputName(size);
      const std::string libjpegName = "MJPG libjpeg defaults" + suffix;
      const std::string turboName = "MJPG TurboJPEG" + suffix;
      const std::string ffmpegName = "MJPG FFmpeg+swscale" + suffix;
      registerSized(libjpegName, size, BM_Libjpeg, libjpegName);
      registerSized(turboName, size, BM_TurboJpeg, turboName);
      registerSized(ffmpegName, size, BM_Ffmpeg, ffmpegName);
      RatioReport::Get().Compare(libjpegName, turboName);
      RatioReport::Get().Compare(ffmpegName, turboName);
      for (const std::string& name : {libjpegName, turboName, ffmpegName})
        RatioReport::Get().Compare(name, memcpyName);
    }
    registerOurPaths();
  }
} registration;

}  // namespace
