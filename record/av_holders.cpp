// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// FFmpeg's error texts and its allocators behind the recorder's holders.
#include "record/av_holders.h"

namespace record {

// Turns FFmpeg's negative codes and null allocations into RecordError, so callers get a usable
// result or an exception. setOption reports through checkAv, which takes its text from
// avErrorText.
std::string avErrorText(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  if (av_strerror(code, text, sizeof text) < 0) return "error " + std::to_string(code);
  return text;
}

int checkAv(int code, const char* what) {
  if (code < 0) throw RecordError(std::string(what) + ": " + avErrorText(code));
  return code;
}

void setOption(DictionaryPtr& options, const char* key, const char* value) {
  // av_dict_set may change the pointer, so the holder gives up the dictionary for the call and
  // takes it back before checkAv can throw, or it would leak.
  AVDictionary* raw = options.release();
  const int result = av_dict_set(&raw, key, value, 0);
  options.reset(raw);
  checkAv(result, key);
}

FramePtr makeFrame() {
  FramePtr frame(av_frame_alloc());
  if (!frame) throw RecordError("no memory for a video frame");
  return frame;
}

PacketPtr makePacket() {
  PacketPtr packet(av_packet_alloc());
  if (!packet) throw RecordError("no memory for a video packet");
  return packet;
}

}  // namespace record
