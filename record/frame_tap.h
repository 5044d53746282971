// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The frame a video image object's tap hands out, as the recorder takes it. A template, so that
// the recorder needs none of the library's headers: the programs include those their own way.
#pragma once

#include <cstddef>

#include "record/recorded_frame.h"

namespace record {

// `Frame` is the library's TVideoFrame: Data, Length, Format (width, height, compression) and
// CaptureTime.
template <class Frame>
FrameView viewOfTapped(const Frame& frame) {
  return {frame.Data,
          static_cast<std::size_t>(frame.Length),
          {static_cast<std::uint32_t>(frame.Format.compression),
           static_cast<int>(frame.Format.width), static_cast<int>(frame.Format.height)},
          frame.CaptureTime};
}

}  // namespace record
