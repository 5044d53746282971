// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The video formats of a PipeWire node as capabilities, the format a stream asks for, and the
// copy of a PipeWire frame into a sample.
#pragma once

#include <spa/param/video/raw.h>
#include <spa/pod/builder.h>
#include <spa/pod/pod.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/com/types.h"
#include "platform/dshow/device/device_source.h"

// One way a node sends frames: PipeWire's media subtype (raw video or Motion-JPEG), the raw
// format, and the capability it is offered as.
struct PipeWireMode {
  std::uint32_t subtype = SPA_MEDIA_SUBTYPE_raw;
  spa_video_format format = SPA_VIDEO_FORMAT_UNKNOWN;  // raw video only
  spa_fraction rate{0, 1};  // as the node gave it; 0/1 for a node without a rate
  VideoCapability capability;
};

// The capabilities one EnumFormat parameter gives (raw video in the formats the decoders read,
// directly or repacked: YUY2, UYVY, NV12, I420, YV12, GRAY8, RGB, BGR; and Motion-JPEG, offered
// as MJPG); every listed size and frame rate of an enumeration (up to 64 distinct values of
// each), the default of a range; no size beyond the frame bounds of video_format.h. Empty for
// anything else. `param` is a whole pod, as PipeWire hands it over; its contents come from
// another program and are checked here.
std::vector<PipeWireMode> modesOfEnumFormat(const spa_pod* param);

// Orders modes for the start format: YUY2 first, then the order the node gave.
void orderModes(std::vector<PipeWireMode>* modes);

// The Format parameter asking for exactly `mode` (its size and frame rate).
const spa_pod* buildFormatParam(spa_pod_builder* builder, const PipeWireMode& mode);

// Writes the sample of a frame of `mode`'s format (`used` bytes at `frame`, rows `stride` bytes
// apart, 0 for packed rows) into `sample` (`capacity` bytes): YUY2, I420 and YV12 without row
// padding, UYVY, NV12 and GRAY8 repacked (YUY2, I420, I420), RGB and BGR as bottom-up blue,
// green, red rows, Motion-JPEG as it came (a frame longer than the sample: its first
// `capacity` bytes, which the decoder then marks). The sample's size is computed from the
// mode's width and height, never taken on trust. Returns the sample's length (for Motion-JPEG
// the frame's own size), or 0 when the frame is too short, the sample too small or the size
// beyond the frame bounds.
std::size_t copyPipeWireFrame(const PipeWireMode& mode, const BYTE* frame, std::size_t used,
                              std::size_t stride, BYTE* sample, std::size_t capacity);
// What is written is reckoned in 64 bits from the mode's size and never exceeds `capacity`.

// One data block of a PipeWire buffer: its valid bytes and their row stride (0 for packed rows).
struct PipeWireBlock {
  const BYTE* data = nullptr;
  std::size_t used = 0;
  std::size_t stride = 0;
};

// As copyPipeWireFrame, for a frame in `count` blocks: one block holds the whole frame; a
// planar format (I420, YV12: three planes; NV12: two) may have each plane in a block of its
// own, which are gathered into `scratch` (at most `capacity` bytes) first.
std::size_t copyPipeWirePlanes(const PipeWireMode& mode, const PipeWireBlock* blocks,
                               std::size_t count, BYTE* sample, std::size_t capacity,
                               std::vector<BYTE>* scratch);

// The format a Format parameter fixes (a negotiated format): the media subtype, the raw
// format (SPA_VIDEO_FORMAT_ENCODED for Motion-JPEG) and the size.
struct PipeWireFormat {
  std::uint32_t subtype = SPA_MEDIA_SUBTYPE_raw;
  spa_video_format format = SPA_VIDEO_FORMAT_UNKNOWN;
  std::uint32_t width = 0, height = 0;
};
// Nothing for a parameter that is not a video format.
std::optional<PipeWireFormat> formatOfParam(const spa_pod* param);
// Whether frames of `format` are the frames `mode` asks for (the rate aside).
bool sameFrames(const PipeWireFormat& format, const PipeWireMode& mode);
// "64 × 48 YUY2", for the user.
std::string describeFormat(const PipeWireFormat& format);
