// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Waiting for decoded frames of a running camera, with a time-out and the camera's failures.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include <tarnelo/frames/video_image.h>

struct FrameWaitResult {
  enum class End { kDone, kTimedOut, kDeviceLost, kCaptureError, kRejected };
  End end = End::kTimedOut;
  int frames = 0;       // decoded frames taken
  int undecodable = 0;  // frames skipped because the library did not decode them
  std::string error;    // kRejected: what the frame handler said
};

// Takes the running camera's graph events; kDeviceLost or kCaptureError when one says the
// capture ended, nullopt otherwise.
std::optional<FrameWaitResult::End> takeCaptureEnd(TVideoImage& video);

// Called with each decoded frame (counted from 1); returns an error text to stop the wait.
using FrameHandler = std::function<std::string(int frame, TBitmap& picture)>;

// Runs the event loop until `wanted` frames were decoded into a bitmap and handed to
// `handler`, the time-out passed, or the camera's graph reported the device lost or an error.
// Frames whose messages were already queued when it is called (from before a format change)
// are dropped first. A frame the library could not decode (FrameDecoded false after GetBitmap:
// damaged data, or captured in an earlier format) is counted in `undecodable` and not handed on.
FrameWaitResult waitForFrames(TVideoImage& video, int wanted, std::chrono::milliseconds timeout,
                              const FrameHandler& handler);
