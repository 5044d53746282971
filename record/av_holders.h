// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// One owner for each FFmpeg object the recorder makes, freed with FFmpeg's own function, and
// the error that carries an FFmpeg call's failure as text.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

namespace record {

// A recording that cannot go on, with its cause in words for the user.
class RecordError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// FFmpeg's message for an AVERROR code.
std::string avErrorText(int code);
// Throws RecordError "<what>: <FFmpeg's message>" when `code` is negative; returns it otherwise.
int checkAv(int code, const char* what);

struct CodecContextFree {
  void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
using CodecContextPtr = std::unique_ptr<AVCodecContext, CodecContextFree>;

struct FrameFree {
  void operator()(AVFrame* f) const { av_frame_free(&f); }
};
using FramePtr = std::unique_ptr<AVFrame, FrameFree>;

struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;

// An output context whose byte sink (pb) belongs to someone else.
struct OutputContextFree {
  void operator()(AVFormatContext* c) const { avformat_free_context(c); }
};
using OutputContextPtr = std::unique_ptr<AVFormatContext, OutputContextFree>;

struct InputContextFree {
  void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
using InputContextPtr = std::unique_ptr<AVFormatContext, InputContextFree>;

struct ScaleContextFree {
  void operator()(SwsContext* c) const { sws_freeContext(c); }
};
using ScaleContextPtr = std::unique_ptr<SwsContext, ScaleContextFree>;

struct DictionaryFree {
  void operator()(AVDictionary* d) const { av_dict_free(&d); }
};
using DictionaryPtr = std::unique_ptr<AVDictionary, DictionaryFree>;

// The custom byte sink and the buffer it was made with (which FFmpeg may have replaced).
struct IoContextFree {
  void operator()(AVIOContext* c) const {
    av_freep(&c->buffer);
    avio_context_free(&c);
  }
};
using IoContextPtr = std::unique_ptr<AVIOContext, IoContextFree>;

// Adds `key` = `value` to `options`; throws RecordError when it cannot.
void setOption(DictionaryPtr& options, const char* key, const char* value);

// Makes what FFmpeg's allocators hand out, or throws RecordError naming it.
FramePtr makeFrame();
PacketPtr makePacket();

}  // namespace record
