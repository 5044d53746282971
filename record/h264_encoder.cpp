// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The recorder's H.264 encoder.
#include "record/h264_encoder.h"

namespace record {

// Encodes one reused picture at a time: the caller fills picture(), sets its pts and calls
// encode(), and the packets that are ready go to the sink. The constructor opens the codec and
// allocates the picture's buffer, throwing RecordError when a step fails. drain() marks the end of
// the stream, after which the codec takes no more pictures.
H264Encoder::H264Encoder(int width, int height, AVRational timeBase, bool globalHeader)
    : picture_(makeFrame()), packet_(makePacket()) {
  const AVCodec* codec = avcodec_find_encoder_by_name("libx264");
  if (!codec) throw RecordError("FFmpeg has no libx264 encoder for H.264");
  codec_.reset(avcodec_alloc_context3(codec));
  if (!codec_) throw RecordError("no memory for the H.264 encoder");
  codec_->width = width;
  codec_->height = height;
  codec_->pix_fmt = AV_PIX_FMT_YUV420P;
  codec_->time_base = timeBase;
  codec_->framerate = {30, 1};  // a hint for rate control; the frames' times rule
  if (globalHeader) codec_->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  DictionaryPtr options;
  setOption(options, "preset", kX264Preset);
  setOption(options, "tune", kX264Tune);
  setOption(options, "crf", kX264Crf);
  // A key frame asked for is an IDR frame, where a player that joins a fragment can start.
  setOption(options, "forced-idr", "1");
  // avcodec_open2 frees the dictionary and leaves one with the options it did not use, so the
  // holder lets go first and takes the result back before checkAv can throw.
  AVDictionary* opened = options.release();
  const int result = avcodec_open2(codec_.get(), codec, &opened);
  options.reset(opened);
  checkAv(result, "cannot open the H.264 encoder");

  picture_->format = AV_PIX_FMT_YUV420P;
  picture_->width = width;
  picture_->height = height;
  checkAv(av_frame_get_buffer(picture_.get(), 0), "no memory for a picture");
}

AVFrame& H264Encoder::picture() {
  checkAv(av_frame_make_writable(picture_.get()), "no memory for a picture");
  return *picture_;
}

void H264Encoder::encode(bool key, const PacketSink& out) {
  // The picture is reused, so NONE has to be written back, or one key frame asked for would force
  // every later one.
  picture_->pict_type = key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
  checkAv(avcodec_send_frame(codec_.get(), picture_.get()), "H.264 encoding failed");
  receive(out);
}

void H264Encoder::drain(const PacketSink& out) {
  checkAv(avcodec_send_frame(codec_.get(), nullptr), "H.264 encoding failed");
  receive(out);
}

void H264Encoder::receive(const PacketSink& out) {
  for (;;) {
    const int result = avcodec_receive_packet(codec_.get(), packet_.get());
    // EAGAIN means the encoder wants another picture and EOF that the drain is complete; neither
    // is a failure.
    if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return;
    checkAv(result, "H.264 encoding failed");
    out(*packet_);
    av_packet_unref(packet_.get());
  }
}

}  // namespace record
