// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Fuzz target of the PipeWire source: what another program sends it. An arbitrary pod is read
// as a node's EnumFormat parameter (the modes offered), one mode is asked for and read back
// from the Format parameter built for it, and an arbitrary frame of that mode is copied into a
// sample. Every mode lies within the frame bounds with its frame size computed from its sides,
// and a copy never writes beyond its sample (AddressSanitizer sees the sample's end).
//
// Input: byte 0 chooses the mode (bits 0-5, modulo their number) and a sample half the mode's
// size (bit 6); bytes 1-2 the row stride (little-endian, 0 for packed rows); bytes 3-4 the
// pod's length L; the pod follows byte 4 (L bytes, its own size no larger); the frame follows
// the pod.
#include <spa/pod/builder.h>
#include <spa/pod/pod.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/dshow/pipewire/pipewire_formats.h"

namespace {

constexpr std::size_t kHeaderBytes = 5;
// The largest sample a run allocates: larger modes are copied into a sample too small, which
// the copy must refuse.
constexpr std::size_t kMaxSampleBytes = std::size_t(4) << 20;

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "pipewire_formats_fuzzer: %s\n", what);
  std::abort();
}

bool yuv(spa_video_format f) {
  return f != SPA_VIDEO_FORMAT_RGB && f != SPA_VIDEO_FORMAT_BGR && f != SPA_VIDEO_FORMAT_ENCODED;
}

void checkMode(const PipeWireMode& mode) {
  const VideoFormat& f = mode.capability.format;
  if (f.width <= 0 || f.height <= 0 || std::uint32_t(f.width) > kMaxFrameSide ||
      std::uint32_t(f.height) > kMaxFrameSide)
    fail("a mode beyond the side bounds");
  const auto bytes =
      boundedFrameBytes(f.compression, std::uint64_t(f.width), std::uint64_t(f.height));
  if (!bytes || *bytes == 0 || f.imageSize != *bytes)
    fail("a mode whose frame size is not its own");
  if (mode.subtype == SPA_MEDIA_SUBTYPE_raw && yuv(mode.format) && (f.width % 2 || f.height % 2))
    fail("a YUV mode of an odd size");
}

bool sameMode(const PipeWireMode& a, const PipeWireMode& b) {
  return a.subtype == b.subtype && a.format == b.format && a.rate.num == b.rate.num &&
         a.rate.denom == b.rate.denom && a.capability.format.sameFrames(b.capability.format) &&
         a.capability.format.compression == b.capability.format.compression;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeaderBytes) return 0;
  const std::size_t stride = std::size_t(data[1] | data[2] << 8);
  const std::size_t podBytes = std::min<std::size_t>(data[3] | data[4] << 8, size - kHeaderBytes);
  // PipeWire hands over whole pods: its protocol checks that a pod's size lies within the
  // message; the contents are the other program's.
  if (podBytes < sizeof(spa_pod)) return 0;
  std::vector<std::uint64_t> aligned((podBytes + 7) / 8);
  std::memcpy(aligned.data(), data + kHeaderBytes, podBytes);
  const auto* pod = reinterpret_cast<const spa_pod*>(aligned.data());
  if (SPA_POD_SIZE(pod) > podBytes) return 0;

  std::vector<PipeWireMode> modes = modesOfEnumFormat(pod);
  orderModes(&modes);
  if (modes.size() > 64 * 64 * 64) fail("more modes than the value bounds allow");
  for (const PipeWireMode& m : modes)
    checkMode(m);
  if (modes.empty()) return 0;
  const PipeWireMode& mode = modes[(data[0] & 63) % modes.size()];

  // The Format parameter asking for the mode offers that mode alone.
  std::uint8_t built[1024];
  spa_pod_builder builder = SPA_POD_BUILDER_INIT(built, sizeof(built));
  const spa_pod* format = buildFormatParam(&builder, mode);
  if (!format) fail("no Format parameter for a mode");
  const std::vector<PipeWireMode> asked = modesOfEnumFormat(format);
  if (asked.size() != 1 || !sameMode(asked[0], mode))
    fail("the Format parameter does not give back its mode");

  std::size_t capacity = std::min<std::size_t>(mode.capability.format.imageSize, kMaxSampleBytes);
  if (data[0] & 64) capacity /= 2;
  std::vector<BYTE> sample(std::max<std::size_t>(capacity, 1));
  const std::size_t frameStart = kHeaderBytes + podBytes;
  const std::vector<BYTE> frame(data + frameStart, data + size);
  const std::size_t length =
      copyPipeWireFrame(mode, frame.data(), frame.size(), stride, sample.data(), capacity);
  if (length > capacity) fail("a sample longer than its buffer");
  if (mode.subtype == SPA_MEDIA_SUBTYPE_raw && length != 0 &&
      length != mode.capability.format.imageSize)
    fail("a raw sample of another size than its mode's");
  return 0;
}
