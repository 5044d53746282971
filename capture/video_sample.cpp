// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// TVideoSample: building the graph's fixed members, and taking the graph apart again.
#include "capture/video_sample.h"

#include <exception>

#include "platform/com/com_api.h"
#include "platform/com/com_object.h"

// Builds the parts of a capture graph that depend on no device, reads the graph's events and takes
// the graph apart. The constructor stores the window handle before InitCaptureGraph, which
// registers that window for notifications, and hands the outcome back in HR, so the object exists
// even when the build failed. Teardown runs in a fixed order: stop, disconnect, withdraw callback
// and notifications, release. The earlier steps work through the interface pointers that the last
// one clears.
TVideoSample::TVideoSample(HWND VideoCanvasHandle, bool ForceRGB,
                           std::int32_t WhichMethodToCallback, HRESULT& HR) {
  ghApp = VideoCanvasHandle;
  HR = InitCaptureGraph(ForceRGB, WhichMethodToCallback);
}

TVideoSample::~TVideoSample() {
  try {
    tearDownGraph();
  } catch (...) {
    // The graph is gone as far as this object is concerned; nobody is left to tell.
  }
}

void TVideoSample::tearDownGraph() {
  // Every step below may wait for the streaming thread.
  ScopedSendBlock block;
  std::exception_ptr first;
  // Runs one action and keeps its exception instead of letting it end the teardown. A failed
  // HRESULT is no exception: the actions drop it.
  auto step = [&first](auto&& action) {
    try {
      action();
    } catch (...) {
      if (!first) first = std::current_exception();
    }
  };
  step([&] { SetPreviewState(false); });
  step([&] {
    if (pIMediaControl) pIMediaControl->Stop();
  });
  step([&] {
    if (pIBFVideoSource) pIBFVideoSource->Stop();
  });
  // Comes after both stops because pins cannot be disconnected while their filters run.
  step([&] { DeleteCaptureGraph(); });
  // Still needs the grabber, control, event and window interfaces, so it must precede the Clear
  // calls.
  DetachGraph(step);
  // Releasing raises nothing: a COM object's destructor cannot let an exception out.
  pIVideoWindow.Clear();
  pIMediaControl.Clear();
  pIMediaEventEx.Clear();
  pIGraphBuilder.Clear();
  pICapGraphBuild2.Clear();
  pIAMStreamConfig.Clear();
  piBFSampleGrabber.Clear();
  pIAMVideoProcAmp.Clear();
  pIBFNullRenderer.Clear();
  pIKsPropertySet.Clear();
  pISampleGrabber.Clear();
  pIBFVideoSource.Clear();
  // The raw pointer goes before the reference that keeps its object alive, so it never dangles.
  SGrabberCB = nullptr;
  _SGrabberCB.Clear();
  FormatArr.clear();
  if (first) std::rethrow_exception(first);
}

// Returns at the first failure and leaves what was built in the members for tearDownGraph to
// release. The two filters are created here but not yet added to the graph.
HRESULT TVideoSample::InitCaptureGraph(bool ForceRGB, std::int32_t WhichMethodToCallback) {
  HRESULT hr =
      CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                       IID_IGraphBuilder, pIGraphBuilder.ReleaseAndGetVoidAddress());
  if (FAILED(hr)) return hr;
  hr = CoCreateInstance(CLSID_SampleGrabber, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                        piBFSampleGrabber.ReleaseAndGetVoidAddress());
  if (FAILED(hr)) return hr;
  hr = CoCreateInstance(CLSID_NullRenderer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                        pIBFNullRenderer.ReleaseAndGetVoidAddress());
  if (FAILED(hr)) return hr;
  hr = piBFSampleGrabber.As(pISampleGrabber);
  if (FAILED(hr)) return hr;

  pISampleGrabber->SetBufferSamples(FALSE);  // the bridge sees every sample; no copy is kept
  // Restricts what the grabber's input accepts, so it has to be set before the grabber is
  // connected. Without it the grabber takes whatever type the connection settles on.
  if (ForceRGB) {
    AM_MEDIA_TYPE mt{};
    mt.majortype = MEDIATYPE_Video;
    mt.subtype = MEDIASUBTYPE_RGB24;
    hr = pISampleGrabber->SetMediaType(&mt);
    if (FAILED(hr)) return hr;
  }
  if (!SGrabberCB) {
    // The bridge's count starts at 0, so the local ComPtr holds it until _SGrabberCB has its own
    // reference. Dropping the local one first would free the bridge.
    ComPtr<TSampleGrabberCB> bridge = makeComObject<TSampleGrabberCB>();
    SGrabberCB = bridge.Get();
    _SGrabberCB = ComPtr<TSampleGrabberCBInt>(bridge.Get());
  }
  // 0 makes the grabber call SampleCB, 1 BufferCB; through BufferCB the frame callback gets an
  // empty format tag.
  pISampleGrabber->SetCallback(_SGrabberCB.Get(), WhichMethodToCallback);

  hr = CoCreateInstance(CLSID_CaptureGraphBuilder2, nullptr,
                        CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER, IID_ICaptureGraphBuilder2,
                        pICapGraphBuild2.ReleaseAndGetVoidAddress());
  if (FAILED(hr)) return hr;
  hr = pIGraphBuilder.As(pIMediaControl);
  if (FAILED(hr)) return hr;
  hr = pIGraphBuilder.As(pIVideoWindow);
  if (FAILED(hr)) return hr;
  hr = pIGraphBuilder.As(pIMediaEventEx);
  if (FAILED(hr)) return hr;
  return pIMediaEventEx->SetNotifyWindow(reinterpret_cast<OAHWND>(ghApp), kGraphNotifyMessage, 0);
}

bool TVideoSample::nextGraphEvent(LONG& eventCode) {
  if (!pIMediaEventEx) return false;
  LONG_PTR param1 = 0;
  LONG_PTR param2 = 0;
  // The timeout of 0 makes an empty queue return at once with a failure code.
  if (pIMediaEventEx->GetEvent(&eventCode, &param1, &param2, 0) != S_OK) return false;
  // The device's own result code travels in the first parameter.
  if (eventCode == EC_ERRORABORT) {
    const auto code = static_cast<HRESULT>(param1);
    // LastFailure must hold a failure: if the event carries a success code such as 0, E_FAIL takes
    // its place.
    NoteFailure(FAILED(code) ? code : E_FAIL, TFailureStage::Running);
  }
  // Frees what the event's parameters may own, so param1 has to be read before this.
  pIMediaEventEx->FreeEventParams(eventCode, param1, param2);
  return true;
}

// Leaves out the source, the amplifier and the property set, which a complete graph without a
// device lacks.
HRESULT TVideoSample::CheckGraph() const {
  bool complete = pIVideoWindow && pIMediaControl && pIMediaEventEx && pIGraphBuilder &&
                  pICapGraphBuild2 && piBFSampleGrabber && pIBFNullRenderer && pISampleGrabber;
  return complete ? S_OK : E_POINTER;
}

HRESULT TVideoSample::CheckSource() const {
  HRESULT hr = CheckGraph();
  if (FAILED(hr)) return hr;
  return pIBFVideoSource ? S_OK : VFW_E_WRONG_STATE;
}

void TVideoSample::DeleteCaptureGraph() {
  if (!pIBFVideoSource) return;
  ScopedSendBlock block;
  pIBFVideoSource->Stop();
  RemoveDownstream(pIBFVideoSource.Get());
}

// Works depth first. For a chain A to B to C, a call with A descends to C, removes C, then B, and
// leaves A in the graph.
void TVideoSample::RemoveDownstream(IBaseFilter* filter) {
  ComPtr<IEnumPins> pins;
  if (filter->EnumPins(pins.ReleaseAndGetAddressOf()) != S_OK || !pins) return;
  HRESULT hr = S_OK;
  while (hr == S_OK) {
    ComPtr<IPin> pin;
    hr = pins->Next(1, pin.ReleaseAndGetAddressOf(), nullptr);
    if (hr != S_OK || !pin) break;  // the end of the pins
    // An unconnected pin, or a peer that cannot be queried, ends the walk: hr is not S_OK then.
    ComPtr<IPin> peer;
    hr = pin->ConnectedTo(peer.ReleaseAndGetAddressOf());
    if (hr != S_OK || !peer) continue;
    PIN_INFO info{};
    hr = peer->QueryPinInfo(&info);
    // QueryPinInfo returns the filter with a reference added; Attach takes it over, so it is
    // released on the continue below too.
    ComPtr<IBaseFilter> peerFilter = ComPtr<IBaseFilter>::Attach(info.pFilter);
    if (hr != S_OK || info.dir != PINDIR_INPUT || !peerFilter) continue;  // output peers: passed
    RemoveDownstream(peerFilter.Get());
    if (pIGraphBuilder) {
      // Disconnect breaks one end of a connection, so both pins need a call.
      pIGraphBuilder->Disconnect(peer.Get());
      pIGraphBuilder->Disconnect(pin.Get());
      pIGraphBuilder->RemoveFilter(peerFilter.Get());
    }
  }
}

template <class Step>
void TVideoSample::DetachGraph(Step&& step) {
  step([&] {
    if (pISampleGrabber) pISampleGrabber->SetCallback(nullptr, 1);
  });
  step([&] {
    if (!pIMediaControl) return;
    ScopedSendBlock block;
    pIMediaControl->StopWhenReady();
  });
  g_psCurrent = PS_Stopped;
  step([&] {
    // A null window ends the posting of notifications to the capture window.
    if (pIMediaEventEx) pIMediaEventEx->SetNotifyWindow(0, kGraphNotifyMessage, 0);
  });
  step([&] {
    if (!pIVideoWindow) return;
    // Hidden before it loses its owner; otherwise it would show up as a separate window on the
    // desktop.
    pIVideoWindow->put_Visible(OAFALSE);
    pIVideoWindow->put_Owner(0);
  });
}
