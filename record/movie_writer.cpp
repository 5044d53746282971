// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The recorder's muxer, in the order of calls FFmpeg's muxing examples give.
#include "record/movie_writer.h"

#include <cctype>
#include <chrono>
#include <cstring>

namespace record {
namespace {

constexpr AVRational kMicroseconds{1, 1'000'000};
// A key frame (and, in MP4, a fragment) at least once a second.
constexpr std::int64_t kKeyInterval = 1'000'000;

std::int64_t monotonicNow() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

const char* containerFor(const std::filesystem::path& file) {
  std::string ending = file.extension().string();
  for (char& c : ending)
    c = char(std::tolower(static_cast<unsigned char>(c)));
  if (ending == ".mkv") return "matroska";
  if (ending == ".mp4") return "mp4";
  return nullptr;
}

MovieWriter::MovieWriter(FileSink& sink, const char* container, const FrameFormat& format)
    : sink_(sink), format_(format), packet_(makePacket()) {
  if (format.width <= 0 || format.height <= 0)
    throw RecordError("the camera did not say the size of its pictures");
  AVFormatContext* made = nullptr;
  checkAv(avformat_alloc_output_context2(&made, nullptr, container, nullptr),
          "cannot make the file's container");
  output_.reset(made);
  output_->pb = sink.io();
  output_->flags |= AVFMT_FLAG_CUSTOM_IO;
  stream_ = avformat_new_stream(output_.get(), nullptr);
  if (!stream_) throw RecordError("no memory for the video stream");
  stream_->time_base = kMicroseconds;

  const bool copy = format.fourCC == kMjpg && std::strcmp(container, "matroska") == 0;
  if (copy) {
    stream_->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
    stream_->codecpar->codec_id = AV_CODEC_ID_MJPEG;
    stream_->codecpar->width = format.width;
    stream_->codecpar->height = format.height;
  } else {
    // 4:2:0 needs even sizes: an odd last column or row is left out.
    encoder_ = std::make_unique<H264Encoder>(format.width & ~1, format.height & ~1, kMicroseconds,
                                             output_->oformat->flags & AVFMT_GLOBALHEADER);
    checkAv(avcodec_parameters_from_context(stream_->codecpar, &encoder_->context()),
            "cannot describe the H.264 stream");
  }

  DictionaryPtr options;
  // Every packet goes to the file as it is written; Matroska closes a cluster at least once a
  // second and MP4 writes a fragment at each key frame, so a writer killed loses at most the
  // last second.
  setOption(options, "flush_packets", "1");
  if (std::strcmp(container, "matroska") == 0) {
    setOption(options, "cluster_time_limit", "1000");
  } else {
    setOption(options, "movflags", "frag_keyframe+empty_moov+default_base_moof");
  }
  AVDictionary* raw = options.release();
  const int result = avformat_write_header(output_.get(), &raw);
  options.reset(raw);
  checkSink();
  checkAv(result, "cannot write the file's header");
}

bool MovieWriter::write(const std::vector<std::uint8_t>& bytes, std::int64_t time) {
  if (time <= lastTime_) time = lastTime_ + 1;  // times only go forward in a file
  if (lastTime_ >= 0) interval_ = time - lastTime_;

  if (!encoder_) {
    if (bytes.empty() || bytes.size() > std::size_t(INT32_MAX)) return false;
    // The camera's JPEG as it came: the packet borrows the bytes for the write.
    packet_->data = const_cast<std::uint8_t*>(bytes.data());
    packet_->size = static_cast<int>(bytes.size());
    packet_->pts = packet_->dts = time;
    packet_->duration = interval_;
    packet_->flags = AV_PKT_FLAG_KEY;
    packet_->time_base = kMicroseconds;
    lastTime_ = time;
    writePacket(*packet_);
    packet_->data = nullptr;
    packet_->size = 0;
    return true;
  }

  AVFrame& picture = encoder_->picture();
  if (!converter_.convert(bytes, format_, picture)) return false;
  picture.pts = time;
  const bool key = lastKeyTime_ < 0 || time - lastKeyTime_ >= kKeyInterval;
  if (key) lastKeyTime_ = time;
  lastTime_ = time;
  encoder_->encode(key, [this](AVPacket& p) { writePacket(p); });
  return true;
}

void MovieWriter::writePacket(AVPacket& packet) {
  // Without B-frames each packet is the frame just sent, and lasts as long as the one before.
  if (packet.duration <= 0) packet.duration = interval_;
  av_packet_rescale_ts(&packet, kMicroseconds, stream_->time_base);
  packet.stream_index = stream_->index;
  const int result = av_write_frame(output_.get(), &packet);
  checkSink();
  checkAv(result, "cannot write to the file");
  sink_.flush(monotonicNow());
  checkSink();
}

void MovieWriter::finish() {
  if (encoder_) encoder_->drain([this](AVPacket& p) { writePacket(p); });
  const int result = av_write_trailer(output_.get());
  checkSink();
  checkAv(result, "cannot finish the file");
  sink_.sync();
  checkSink();
}

void MovieWriter::checkSink() {
  if (!sink_.failure().empty()) throw RecordError(sink_.failure());
}

}  // namespace record
