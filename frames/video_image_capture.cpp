// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// TVideoImage: starting, stopping, pausing and resuming a camera, and its dialogs.
#include "frames/video_image.h"

std::int32_t TVideoImage::VideoStart(const String& DeviceName) {
  fSkipCnt.store(0, std::memory_order_relaxed);
  fFrameCnt.store(0, std::memory_order_relaxed);
  f30FrameTick.store(0, std::memory_order_relaxed);
  fFPS.store(0.0, std::memory_order_relaxed);
  fImageUnpacked.store(false, std::memory_order_release);
  bitmapSequence_ = 0;
  fLastFailure = TCaptureFailure{};

  if (VideoSample) VideoStop();
  // No frame callback runs now: the frames copied so far are earlier captures'.
  startSequence_ = nextSequence_.load(std::memory_order_relaxed);

  HRESULT created = S_OK;  // a failed initialisation shows in StartVideo
  HWND mainForm = Application ? Application->MainFormHandle() : nullptr;
  VideoSample = std::make_unique<TVideoSample>(mainForm, false, 0, created);

  HRESULT started;
  String selected;
  try {
    started = VideoSample->StartVideo(DeviceName, false, selected);
  } catch (...) {
    started = -1;
    VideoSample->NoteFailure(started, TFailureStage::Start);
  }
  if (SUCCEEDED(started)) {
    if (const HRESULT read = ReadStreamFormat(); FAILED(read)) {
      started = read;
      VideoSample->NoteFailure(read, TFailureStage::Start);
    }
  }
  if (FAILED(started)) {
    fLastFailure = VideoSample->LastFailure();
    VideoStop();
    return 1;
  }
  VideoSample->SetCallBack(TVideoSampleCallBack::Bind<&TVideoImage::NewFrameCallBack>(this));
  fVideoRunning = true;
  return 0;
}

HRESULT TVideoImage::ReadStreamFormat() {
  std::int32_t width = 0;
  std::int32_t height = 0;
  DWORD fourCC = fFourCC;  // kept when the format carries no video header
  const HRESULT hr = VideoSample->GetStreamInfo(width, height, fourCC);
  if (FAILED(hr)) return hr;
  fWidth = width;
  fHeight = height;
  fFourCC = fourCC;
  fBitmap->SetPixelFormat(pf24bit);
  fBitmap->SetWidth(fWidth);
  fBitmap->SetHeight(fHeight);
  frameDecoded_ = false;  // the resized bitmap holds no decoded frame of this format yet
  return hr;
}

void TVideoImage::VideoStop() {
  fFPS.store(0.0, std::memory_order_relaxed);
  if (!VideoSample) return;
  if (dialogDepth_ > 0) {
    // Asked for from within a dialog's message loop (a lost camera, a handler of the new-frame
    // event): the dialog's call still runs on the capture object, so it must outlive that
    // call. Its frames stop now; the release waits until the dialog has returned.
    try {
      VideoSample->SetCallBack(TVideoSampleCallBack{});
      VideoSample->SetPreviewState(false);  // ends the streaming thread
    } catch (...) {
      // As below: the capture is gone for the caller either way.
    }
    retiredSamples_.push_back(std::move(VideoSample));
    fVideoRunning = false;
    return;
  }
  releaseCapture(VideoSample);
  fVideoRunning = false;
}

// Stops the graph (no frame callback runs after this) and releases the capture object.
void TVideoImage::releaseCapture(std::unique_ptr<TVideoSample>& sample) {
  try {
    sample->tearDownGraph();
  } catch (...) {
    // The release's failure is of no use to the caller: the capture is gone either way.
  }
  sample.reset();
}

void TVideoImage::VideoPause() {
  if (VideoSample) VideoSample->PauseVideo();
}

void TVideoImage::VideoResume() {
  if (VideoSample) VideoSample->ResumeVideo();
}

void TVideoImage::releaseRetiredSamples() {
  if (dialogDepth_ > 0) return;
  for (auto& sample : retiredSamples_)
    releaseCapture(sample);
  retiredSamples_.clear();
}

bool TVideoImage::runCaptureDialog(const std::function<void(TVideoSample&)>& dialog) {
  TVideoSample* sample = VideoSample.get();
  // However the dialog ends, the depth goes back and a capture stopped meanwhile is released.
  struct Scope {
    TVideoImage& image;
    ~Scope() {
      --image.dialogDepth_;
      image.releaseRetiredSamples();
    }
  };
  ++dialogDepth_;
  Scope scope{*this};
  dialog(*sample);
  return VideoSample.get() == sample;
}

void TVideoImage::ShowProperty() {
  if (!VideoSample) return;
  runCaptureDialog([](TVideoSample& sample) { sample.ShowPropertyDialog(); });
}

void TVideoImage::ShowProperty_Stream() {
  if (!VideoSample) return;
  // The dialog stops and runs the graph again: nothing more to do when the capture was
  // stopped while it was open.
  if (!runCaptureDialog([](TVideoSample& sample) { sample.ShowPropertyDialog_CaptureStream(); }))
    return;
  if (FAILED(ReadStreamFormat())) {
    VideoStop();
    return;
  }
  VideoSample->SetCallBack(TVideoSampleCallBack::Bind<&TVideoImage::NewFrameCallBack>(this));
}

bool TVideoImage::nextGraphEvent(LONG& eventCode) {
  if (!VideoSample || !VideoSample->nextGraphEvent(eventCode)) return false;
  if (eventCode == EC_ERRORABORT) fLastFailure = VideoSample->LastFailure();
  return true;
}

HRESULT TVideoImage::ShowVfWCaptureDlg() {
  if (!VideoSample) return S_FALSE;
  HRESULT result = S_FALSE;
  runCaptureDialog([&result](TVideoSample& sample) { result = sample.ShowVfWCaptureDlg(); });
  return result;
}
