// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Reading recordings back for the tests, and the frames they record.
#include "tests/record/movie_file.h"

#include <gtest/gtest.h>

#include <cmath>

#include "platform/dshow/video_format.h"
#include "platform/dshow/virtual_camera/test_picture.h"
#include "record/av_holders.h"
#include "tests/support/jpeg_fixture.h"

using record::avErrorText;
using record::CodecContextPtr;
using record::FrameFormat;
using record::FramePtr;
using record::InputContextPtr;
using record::makeFrame;
using record::makePacket;
using record::PacketPtr;

namespace {

// Reads a recording back through FFmpeg into a Movie, and makes the input frames and reference
// planes for comparing it. readMovie copies the packets and, for H.264 only, also decodes them:
// receivePictures drains the decoder and takePicture stores the planes that plane has packed. psnr
// then scores two such planes against each other.
std::vector<std::uint8_t> plane(const AVFrame& frame, int index, int width, int height) {
  std::vector<std::uint8_t> bytes(std::size_t(width) * std::size_t(height));
  // linesize can be larger than width, so rows are copied one by one to leave the padding out.
  for (int row = 0; row < height; ++row)
    std::copy_n(frame.data[index] + std::ptrdiff_t(row) * frame.linesize[index], width,
                bytes.data() + std::size_t(row) * std::size_t(width));
  return bytes;
}

void takePicture(const AVFrame& frame, Movie& movie) {
  EXPECT_EQ(frame.format, AV_PIX_FMT_YUV420P);
  const int w = frame.width, h = frame.height;
  // Chroma has half the width and height: 640x480 gives 307200 bytes of Y and 76800 each of U and
  // V.
  movie.pictures.push_back(
      {w, h, plane(frame, 0, w, h), plane(frame, 1, w / 2, h / 2), plane(frame, 2, w / 2, h / 2)});
}

void receivePictures(AVCodecContext* decoder, AVFrame* frame, Movie& movie) {
  // One packet may yield no picture or several; a negative result also just means that more input
  // is needed.
  while (avcodec_receive_frame(decoder, frame) >= 0) {
    takePicture(*frame, movie);
    av_frame_unref(frame);
  }
}

}  // namespace

// Failures are reported as test expectations; a file that cannot be opened gives an empty Movie.
Movie readMovie(const std::filesystem::path& file) {
  Movie movie;
  AVFormatContext* opened = nullptr;
  int result = avformat_open_input(&opened, file.c_str(), nullptr, nullptr);
  EXPECT_GE(result, 0) << file << ": " << avErrorText(result);
  if (result < 0) return movie;
  InputContextPtr input(opened);
  result = avformat_find_stream_info(input.get(), nullptr);
  EXPECT_GE(result, 0) << avErrorText(result);
  EXPECT_EQ(input->nb_streams, 1u);
  if (input->nb_streams < 1) return movie;
  AVStream* stream = input->streams[0];
  movie.container = input->iformat->name;
  movie.codec = avcodec_get_name(stream->codecpar->codec_id);
  movie.width = stream->codecpar->width;
  if (input->duration != AV_NOPTS_VALUE) movie.duration = input->duration;  // AV_TIME_BASE: µs
  movie.height = stream->codecpar->height;

  CodecContextPtr decoder;
  // For other codecs the decoder stays null, so packets are collected but pictures stays empty.
  if (stream->codecpar->codec_id == AV_CODEC_ID_H264) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    decoder.reset(avcodec_alloc_context3(codec));
    EXPECT_GE(avcodec_parameters_to_context(decoder.get(), stream->codecpar), 0);
    EXPECT_GE(avcodec_open2(decoder.get(), codec, nullptr), 0);
  }
  PacketPtr packet = makePacket();
  FramePtr frame = makeFrame();
  const AVRational microseconds{1, 1'000'000};
  for (;;) {
    result = av_read_frame(input.get(), packet.get());
    if (result < 0) {
      // Only a clean end of file counts as complete; after another read error the packets read so
      // far are kept.
      movie.truncated = result != AVERROR_EOF;
      break;
    }
    MoviePacket p;
    p.bytes.assign(packet->data, packet->data + packet->size);
    // With a time base of 1/90000, a pts of 3000 becomes 33333 µs.
    p.time = av_rescale_q(packet->pts, stream->time_base, microseconds);
    // Packets come in decoding order, so the last one read need not end last; hence the maximum.
    movie.end = std::max(
        movie.end, av_rescale_q(packet->pts + packet->duration, stream->time_base, microseconds));
    movie.packets.push_back(std::move(p));
    if (decoder && avcodec_send_packet(decoder.get(), packet.get()) >= 0)
      receivePictures(decoder.get(), frame.get(), movie);
    av_packet_unref(packet.get());
  }
  if (decoder) {
    // A null packet starts draining; without it, pictures the decoder still holds back would be
    // missing.
    avcodec_send_packet(decoder.get(), nullptr);
    receivePictures(decoder.get(), frame.get(), movie);
  }
  return movie;
}

std::vector<std::uint8_t> testFrame(const FrameFormat& format, std::uint64_t n) {
  if (format.fourCC == record::kMjpg) {
    std::vector<std::uint8_t> rgb(std::size_t(format.width) * format.height * 3);
    renderTestPictureRgb(format.width, format.height, n, rgb.data());
    return compressJpeg(rgb, format.width, format.height, JpegInput::kRgb, 85);
  }
  const VideoFormat video = makeVideoFormat(format.fourCC, format.width, format.height, 0);
  std::vector<std::uint8_t> bytes(video.imageSize);
  renderTestFrame(video, n, 0, bytes.data());
  return bytes;
}

MoviePicture testPicture(int width, int height, std::uint64_t n) {
  MoviePicture picture{width, height, {}, {}, {}};
  for (int row = 0; row < height; ++row)
    for (int x = 0; x < width; ++x) {
      const Yuv yuv = rgbToYuv(testPicturePixel(width, height, n, x, row));
      picture.y.push_back(yuv.y);
      // Chroma is taken from the top left pixel of each 2x2 block, not averaged: a 4x2 picture
      // gives 8 Y, 2 U and 2 V values.
      if (row % 2 == 0 && x % 2 == 0) {
        picture.u.push_back(yuv.u);
        picture.v.push_back(yuv.v);
      }
    }
  return picture;
}

// Result in decibels, higher is closer: planes that differ by 1 in every byte score about 48.1.
// Empty planes or unequal sizes score 0.
double psnr(const std::vector<std::uint8_t>& want, const std::vector<std::uint8_t>& got) {
  if (want.size() != got.size() || want.empty()) return 0;
  double sum = 0;
  for (std::size_t i = 0; i < want.size(); ++i) {
    const double d = double(want[i]) - double(got[i]);
    sum += d * d;
  }
  // Equal planes would divide by zero below, so they get a fixed 100.
  if (sum == 0) return 100;
  return 10 * std::log10(255.0 * 255.0 * double(want.size()) / sum);
}
