// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Recording a running camera into a video file, for --record.
#include "grab_record.h"

#include <QEventLoop>
#include <QMetaObject>
#include <QTimer>
#include <cmath>
#include <memory>

#include "frame_wait.h"
#include "record/frame_tap.h"
#include "record/recorder.h"

namespace {

constexpr std::chrono::milliseconds kGraphEventPoll{50};

}  // namespace

RecordResult recordVideo(TVideoImage& video, const std::string& file, int frames, double seconds,
                         std::chrono::milliseconds timeout) {
  RecordResult result;
  QEventLoop loop;
  record::Recorder::Options options;
  options.create = record::FileSink::Create::kReplace;
  options.fallbackFormat = {video.FourCC(), video.VideoWidth(), video.VideoHeight()};
  // The worker says the recording ended (by itself: another format, a write error).
  options.onEnded = [&loop] { QMetaObject::invokeMethod(&loop, [&loop] { loop.quit(); }); };
  std::unique_ptr<record::Recorder> recorder;
  try {
    recorder = std::make_unique<record::Recorder>(file, std::move(options));
  } catch (const record::RecordError& e) {
    result.end = RecordResult::End::kFileFailed;
    result.error = e.what();
    return result;
  }

  // Streaming thread only: the first frame's time, the frames handed on, whether enough were.
  const std::int64_t limit = std::llround(seconds * 1e6);
  std::int64_t first = -1;
  int taken = 0;
  bool enough = false;
  video.SetFrameTap([&](const TVideoFrame& frame) {
    if (enough) return;
    if (first < 0) first = frame.CaptureTime;
    if (limit > 0 && frame.CaptureTime - first >= limit) {
      enough = true;  // this frame begins after the time asked for
    } else {
      recorder->push(record::viewOfTapped(frame));
      enough = frames > 0 && ++taken >= frames;
    }
    if (enough) recorder->finish();
  });

  QTimer deadline;
  deadline.setSingleShot(true);
  QObject::connect(&deadline, &QTimer::timeout, [&] { loop.quit(); });
  std::optional<FrameWaitResult::End> captureEnd;
  QTimer graphEvents;
  QObject::connect(&graphEvents, &QTimer::timeout, [&] {
    if ((captureEnd = takeCaptureEnd(video))) loop.quit();
  });
  deadline.start(timeout);
  graphEvents.start(kGraphEventPoll);
  if (recorder->end() == record::RecordingEnd::kRunning) loop.exec();

  // The tap goes before the file is finished: once SetFrameTap returns no frame comes in.
  video.SetFrameTap({});
  const bool recorded = recorder->end() != record::RecordingEnd::kRunning;
  recorder->finish();
  while (!recorder->waitEnded(1000)) {
  }
  result.written = recorder->framesWritten();
  result.dropped = recorder->framesDropped();
  result.seconds = double(recorder->recordedTime()) / 1e6;
  switch (recorder->end()) {
    case record::RecordingEnd::kFailed:
      result.end = RecordResult::End::kFileFailed;
      result.error = file + ": " + recorder->failure();
      break;
    case record::RecordingEnd::kFormatChanged:
      result.end = RecordResult::End::kFormatChanged;
      break;
    default:
      if (captureEnd == FrameWaitResult::End::kDeviceLost)
        result.end = RecordResult::End::kDeviceLost;
      else if (captureEnd)
        result.end = RecordResult::End::kCaptureError;
      else
        result.end = recorded ? RecordResult::End::kDone : RecordResult::End::kTimedOut;
  }
  return result;
}
