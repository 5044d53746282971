// TVideoImage: starting, stopping, pausing and resuming a camera, and its dialogs.
#include "frames/video_image.h"

std::int32_t TVideoImage::VideoStart(const String& DeviceName) {
  fSkipCnt.store(0, std::memory_order_relaxed);
  fFrameCnt.store(0, std::memory_order_relaxed);
  f30FrameTick.store(0, std::memory_order_relaxed);
  fFPS.store(0.0, std::memory_order_relaxed);
  fImageUnpacked.store(false, std::memory_order_release);
  bitmapSequence_ = 0;

  if (VideoSample) VideoStop();

  HRESULT created = S_OK;  // a failed initialisation shows in StartVideo
  HWND mainForm = Application ? Application->MainFormHandle() : nullptr;
  VideoSample = std::make_unique<TVideoSample>(mainForm, false, 0, created);

  HRESULT started;
  String selected;
  try {
    started = VideoSample->StartVideo(DeviceName, false, selected);
  } catch (...) {
    started = -1;
  }
  if (FAILED(started) || !ReadStreamFormat()) {
    VideoStop();
    return 1;
  }
  VideoSample->SetCallBack(TVideoSampleCallBack::Bind<&TVideoImage::NewFrameCallBack>(this));
  fVideoRunning = true;
  return 0;
}

bool TVideoImage::ReadStreamFormat() {
  std::int32_t width = 0;
  std::int32_t height = 0;
  DWORD fourCC = fFourCC;  // kept when the format carries no video header
  if (FAILED(VideoSample->GetStreamInfo(width, height, fourCC))) return false;
  fWidth = width;
  fHeight = height;
  fFourCC = fourCC;
  fBitmap->SetPixelFormat(pf24bit);
  fBitmap->SetWidth(fWidth);
  fBitmap->SetHeight(fHeight);
  return true;
}

void TVideoImage::VideoStop() {
  fFPS.store(0.0, std::memory_order_relaxed);
  if (!VideoSample) return;
  try {
    VideoSample->tearDownGraph();  // stops the graph: no frame callback runs after this
  } catch (...) {
    // The release's failure is of no use to the caller: the capture is gone either way.
  }
  VideoSample.reset();
  fVideoRunning = false;
}

void TVideoImage::VideoPause() {
  if (VideoSample) VideoSample->PauseVideo();
}

void TVideoImage::VideoResume() {
  if (VideoSample) VideoSample->ResumeVideo();
}

void TVideoImage::ShowProperty() {
  if (VideoSample) VideoSample->ShowPropertyDialog();
}

void TVideoImage::ShowProperty_Stream() {
  if (!VideoSample) return;
  VideoSample->ShowPropertyDialog_CaptureStream();
  if (!ReadStreamFormat()) {
    VideoStop();
    return;
  }
  VideoSample->SetCallBack(TVideoSampleCallBack::Bind<&TVideoImage::NewFrameCallBack>(this));
}

bool TVideoImage::nextGraphEvent(LONG& eventCode) {
  return VideoSample && VideoSample->nextGraphEvent(eventCode);
}

HRESULT TVideoImage::ShowVfWCaptureDlg() {
  if (!VideoSample) return S_FALSE;
  return VideoSample->ShowVfWCaptureDlg();
}
