// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Camera frames into the encoder's pictures.
#include "record/picture_converter.h"

#include <cstring>

namespace record {

// Describes the frame's bytes to libswscale as planes and strides, without copying raw frames, and
// scales them into the picture. Motion-JPEG passes through a decoder first, which is opened at the
// first such frame and kept for later ones. A frame that is too short or does not decode returns
// false before the picture is touched, while an unknown format throws.
bool PictureConverter::convert(const std::vector<std::uint8_t>& bytes, const FrameFormat& format,
                               AVFrame& picture) {
  const int w = format.width;
  const int h = format.height;
  const std::size_t pixels = std::size_t(w) * std::size_t(h);
  const std::uint8_t* data = bytes.data();
  const std::uint8_t* planes[4] = {};
  int strides[4] = {};
  AVPixelFormat from = AV_PIX_FMT_NONE;
  switch (format.fourCC) {
    case kYuy2:
    case kYuyv:
    case kYunv:
      // Two bytes a pixel: 320 x 240 needs 153600 bytes. Bytes beyond that are ignored.
      if (bytes.size() < pixels * 2) return false;
      from = AV_PIX_FMT_YUYV422;
      planes[0] = data;
      strides[0] = w * 2;
      break;
    case kI420:
    case kIyuv:
    case kYv12: {
      if (bytes.size() < pixels * 3 / 2) return false;
      from = AV_PIX_FMT_YUV420P;
      const std::size_t chroma = std::size_t(w / 2) * std::size_t(h / 2);
      // YV12 stores V before U, so the pointers are swapped to keep U at index 1. At 320 x 240 the
      // second plane starts at byte 76800 and the third at 96000.
      const bool vFirst = format.fourCC == kYv12;
      planes[0] = data;
      planes[vFirst ? 2 : 1] = data + pixels;
      planes[vFirst ? 1 : 2] = data + pixels + chroma;
      strides[0] = w;
      strides[1] = strides[2] = w / 2;
      break;
    }
    case kRgb24: {
      // Blue, green, red, bottom-up with rows padded to four bytes: read from the last row up.
      const int stride = (w * 3 + 3) & ~3;
      if (bytes.size() < std::size_t(stride) * std::size_t(h)) return false;
      from = AV_PIX_FMT_BGR24;
      planes[0] = data + std::size_t(stride) * std::size_t(h - 1);
      strides[0] = -stride;
      break;
    }
    case kMjpg: {
      const AVFrame* decoded = decodeJpeg(bytes);
      if (!decoded) return false;
      scale(decoded->data, decoded->linesize, AVPixelFormat(decoded->format), decoded->width,
            decoded->height, picture);
      return true;
    }
    default:
      throw RecordError("the camera's format cannot be recorded");
  }
  scale(planes, strides, from, w, h, picture);
  return true;
}

void PictureConverter::scale(const std::uint8_t* const planes[4], const int strides[4],
                             AVPixelFormat from, int width, int height, AVFrame& picture) {
  // sws_getCachedContext returns the old context when the parameters match and frees it otherwise,
  // so the holder must let go first or it would free it a second time.
  scale_.reset(sws_getCachedContext(scale_.release(), width, height, from, picture.width,
                                    picture.height, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr,
                                    nullptr, nullptr));
  if (!scale_) throw RecordError("FFmpeg cannot convert the camera's pictures for H.264");
  sws_scale(scale_.get(), planes, strides, 0, height, picture.data, picture.linesize);
}

const AVFrame* PictureConverter::decodeJpeg(const std::vector<std::uint8_t>& bytes) {
  if (!jpeg_) {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_MJPEG);
    if (!codec) throw RecordError("FFmpeg has no Motion-JPEG decoder");
    jpeg_.reset(avcodec_alloc_context3(codec));
    if (!jpeg_) throw RecordError("no memory for the Motion-JPEG decoder");
    checkAv(avcodec_open2(jpeg_.get(), codec, nullptr), "cannot open the Motion-JPEG decoder");
    decoded_ = makeFrame();
    packet_ = makePacket();
  }
  // The padding is added to an int size, which must not overflow.
  if (bytes.empty() || bytes.size() > std::size_t(INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE))
    return nullptr;
  checkAv(av_new_packet(packet_.get(), static_cast<int>(bytes.size())), "no memory for a frame");
  // The decoder may read a little past its input; the packet has padding for that, the vector does
  // not.
  std::memcpy(packet_->data, bytes.data(), bytes.size());
  const int sent = avcodec_send_packet(jpeg_.get(), packet_.get());
  av_packet_unref(packet_.get());
  if (sent < 0) return nullptr;  // a broken JPEG is left out like a short frame
  av_frame_unref(decoded_.get());
  if (avcodec_receive_frame(jpeg_.get(), decoded_.get()) < 0) return nullptr;
  return decoded_.get();
}

}  // namespace record
