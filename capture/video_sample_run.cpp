// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// TVideoSample: selecting the device, connecting and running the graph, and the play states.
#include "capture/video_sample.h"

#include "capture/device_enum.h"
#include "capture/device_request.h"
#include "capture/failure_text.h"

HRESULT TVideoSample::SelectCaptureDevice(String Name, String& DeviceSelected,
                                          ComPtr<IBaseFilter>* Source) {
  return ::SelectCaptureDevice(std::move(Name), DeviceSelected, Source);
}

HRESULT TVideoSample::StartVideo(const String& CaptureDeviceName, bool Visible,
                                 String& DeviceSelected) {
  pIBFVideoSource.Clear();
  fVisible = Visible;
  deviceName_ = trimControlChars(CaptureDeviceName);
  if (deviceName_.empty()) deviceName_ = u"#1";
  lastFailure_ = TCaptureFailure{};
  // Whatever step fails, the failure is kept with its words.
  const auto failed = [this](HRESULT hr) {
    NoteFailure(hr, TFailureStage::Start);
    return hr;
  };
  HRESULT hr = CheckGraph();
  if (FAILED(hr)) return failed(hr);
  hr = pICapGraphBuild2->SetFiltergraph(pIGraphBuilder.Get());
  if (FAILED(hr)) return failed(hr);
  hr = SelectCaptureDevice(CaptureDeviceName, DeviceSelected, &pIBFVideoSource);
  // A device that matched is named by its friendly name from here on, even when it failed
  // to open.
  if (!DeviceSelected.empty()) deviceName_ = DeviceSelected;
  // No camera at all, for a cause the device sources know (the camera portal refused): the
  // words say it; the code stays what it is with no camera.
  const auto noCamera = [&](HRESULT code) {
    failed(code);
    if (const String cause = NoCaptureDeviceCause(); !cause.empty() && DeviceSelected.empty())
      lastFailure_.Message = DescribeNoCameraCause(deviceName_, cause);
    return code;
  };
  if (FAILED(hr)) return noCamera(hr);
  // S_FALSE means no device matched; any result but S_OK leaves no usable source filter.
  if (hr != S_OK || !pIBFVideoSource) return noCamera(VFW_E_NOT_FOUND);
  BuildFormatList();
  hr = RestartVideo();
  if (FAILED(hr)) return failed(hr);
  return hr;
}

const TCaptureFailure& TVideoSample::NoteFailure(HRESULT Code, TFailureStage Stage) {
  lastFailure_ = TCaptureFailure{Code, DescribeCaptureFailure(Code, deviceName_, Stage)};
  return lastFailure_;
}

HRESULT TVideoSample::RestartVideo() {
  return BuildAndRunGraph(fVisible);
}

HRESULT TVideoSample::BuildAndRunGraph(bool Visible) {
  HRESULT hr = CheckSource();
  if (FAILED(hr)) return hr;
  if (!pIAMVideoProcAmp && pIBFVideoSource.As(pIAMVideoProcAmp) != S_OK) pIAMVideoProcAmp.Clear();
  if (!pIKsPropertySet && pIBFVideoSource.As(pIKsPropertySet) != S_OK) pIKsPropertySet.Clear();
  hr = pIGraphBuilder->AddFilter(pIBFVideoSource.Get(), u"Video Capture");
  if (FAILED(hr)) return hr;
  hr = pIGraphBuilder->AddFilter(piBFSampleGrabber.Get(), u"Sample Grabber");
  if (FAILED(hr)) return hr;
  if (!Visible) {
    hr = pIGraphBuilder->AddFilter(pIBFNullRenderer.Get(), u"Null Renderer");
    if (FAILED(hr)) return hr;
  }
  try {
    // Without a sink the builder renders the grabber's output with the default video renderer.
    hr = pICapGraphBuild2->RenderStream(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video,
                                        pIBFVideoSource.Get(), piBFSampleGrabber.Get(),
                                        Visible ? nullptr : pIBFNullRenderer.Get());
  } catch (...) {
    hr = static_cast<HRESULT>(0xFFFFFFFFu);
  }
  if (FAILED(hr)) return hr;
  if (Visible) {
    hr = SetupVideoWindow();
    if (FAILED(hr)) return hr;
  }
  hr = pIMediaControl->Run();
  g_psCurrent = PS_Running;
  return hr;
}

HRESULT TVideoSample::SetupVideoWindow() {
  HRESULT hr = pIVideoWindow->put_Owner(reinterpret_cast<OAHWND>(ghApp));
  if (FAILED(hr)) return hr;
  hr = pIVideoWindow->put_WindowStyle(kVideoWindowStyle);
  if (FAILED(hr)) return hr;
  ResizeVideoWindow();
  return pIVideoWindow->put_Visible(OATRUE);
}

void TVideoSample::ResizeVideoWindow() {
  if (!pIVideoWindow) return;
  RECT rc;
  GetClientRect(ghApp, &rc);
  pIVideoWindow->SetWindowPosition(0, 0, rc.right, rc.bottom);
}

HRESULT TVideoSample::PauseVideo() {
  switch (g_psCurrent) {
    case PS_Stopped:
      return S_FALSE;
    case PS_Paused:
      return S_OK;
    case PS_Running:
      break;
  }
  if (!pIMediaControl) return E_POINTER;
  ScopedSendBlock block;
  HRESULT hr = pIMediaControl->Pause();
  if (SUCCEEDED(hr)) g_psCurrent = PS_Paused;
  return hr;
}

HRESULT TVideoSample::ResumeVideo() {
  switch (g_psCurrent) {
    case PS_Stopped:
      return S_FALSE;
    case PS_Running:
      return S_OK;
    case PS_Paused:
      break;
  }
  if (!pIMediaControl) return E_POINTER;
  HRESULT hr = pIMediaControl->Run();
  if (SUCCEEDED(hr)) g_psCurrent = PS_Running;
  return hr;
}

HRESULT TVideoSample::StopVideo() {
  HRESULT hr = E_POINTER;
  if (pIMediaControl) {
    ScopedSendBlock block;
    hr = pIMediaControl->StopWhenReady();
  }
  g_psCurrent = PS_Stopped;
  FormatArr.clear();
  return hr;
}

HRESULT TVideoSample::SetPreviewState(bool nShow) {
  if (!pIMediaControl) return S_OK;
  HRESULT hr;
  if (nShow) {
    if (g_psCurrent == PS_Running) return S_OK;
    hr = pIMediaControl->Run();
    g_psCurrent = PS_Running;
  } else {
    ScopedSendBlock block;
    hr = pIMediaControl->Stop();
    g_psCurrent = PS_Stopped;
  }
  return hr;
}

void TVideoSample::SetCallBack(const TVideoSampleCallBack& CB) {
  CallBack = CB;
  if (SGrabberCB) SGrabberCB->SampleGrabberCB()->CallBack.Store(CB);
}
