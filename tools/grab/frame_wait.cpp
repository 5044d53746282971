// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Waiting for decoded frames of a running camera, with a time-out and the camera's failures.
#include "frame_wait.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>

#include <tarnelo/platform/vcl/bitmap.h>

namespace {

constexpr std::chrono::milliseconds kGraphEventPoll{50};

}  // namespace

std::optional<FrameWaitResult::End> takeCaptureEnd(TVideoImage& video) {
  std::optional<FrameWaitResult::End> end;
  LONG code = 0;
  while (video.nextGraphEvent(code)) {
    if (code == EC_DEVICE_LOST && !end) end = FrameWaitResult::End::kDeviceLost;
    if (code == EC_ERRORABORT && !end) end = FrameWaitResult::End::kCaptureError;
  }
  return end;
}

FrameWaitResult waitForFrames(TVideoImage& video, int wanted, std::chrono::milliseconds timeout,
                              const FrameHandler& handler) {
  video.SetOnNewVideoFrame({});
  QCoreApplication::processEvents();  // frame messages queued before now go without a handler

  QEventLoop loop;
  FrameWaitResult result;
  bool finished = false;
  const auto finish = [&](FrameWaitResult::End end) {
    if (finished) return;
    finished = true;
    result.end = end;
    loop.quit();
  };

  TBitmap picture;
  video.SetOnNewVideoFrame([&](TObject*, std::int32_t, std::int32_t, void*) {
    if (finished) return;
    video.GetBitmap(&picture);
    // A frame that could not be decoded leaves the mark over the last picture, or that picture
    // as it was: never a frame of its own.
    if (!video.FrameDecoded()) {
      ++result.undecodable;
      return;
    }
    ++result.frames;
    if (std::string error = handler(result.frames, picture); !error.empty()) {
      result.error = std::move(error);
      finish(FrameWaitResult::End::kRejected);
    } else if (result.frames >= wanted) {
      finish(FrameWaitResult::End::kDone);
    }
  });

  QTimer deadline;
  deadline.setSingleShot(true);
  QObject::connect(&deadline, &QTimer::timeout, [&] { finish(FrameWaitResult::End::kTimedOut); });
  QTimer graphEvents;
  QObject::connect(&graphEvents, &QTimer::timeout, [&] {
    if (const auto end = takeCaptureEnd(video)) finish(*end);
  });
  deadline.start(timeout);
  graphEvents.start(kGraphEventPoll);
  loop.exec();
  video.SetOnNewVideoFrame({});
  return result;
}
