// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// TVideoSample: one DirectShow capture graph for one video capture device.
#pragma once

#include <cstdint>
#include <vector>

#include "capture/capture_types.h"
#include "capture/sample_grabber_cb.h"
#include "platform/com/com_ptr.h"
#include "platform/dshow/dshow.h"
#include "platform/export.h"
#include "platform/vcl/string_list.h"
#include "platform/vcl/system.h"
#include "platform/win/windows.h"

// The graph notification message posted by the filter graph to the capture window.
inline constexpr UINT kGraphNotifyMessage = WM_APP + 1;  // 32769
// The video window's style: WS_CHILD | WS_CLIPCHILDREN.
inline constexpr LONG kVideoWindowStyle = WS_CHILD | WS_CLIPCHILDREN;

// Owns the filter graph of one capture device: the graph manager, the sample grabber, the null
// renderer, the capture graph builder, the callback bridge and, once StartVideo selected one, the
// device's source filter, with the device's capture formats.
//
// Threading: thread-bound to the user-interface thread, which runs every member. The graph's
// streaming thread calls only the bridge (SGrabberCB); SetCallBack is the one member that writes
// data the streaming thread reads, through the bridge's callback slot. Members that wait for the
// streaming thread (stopping or pausing the graph) hold a ScopedSendBlock meanwhile, so that a
// sample message waiting for this thread is refused instead of waiting for ever.
//
// Members that call graph interfaces return E_POINTER when Create did not build the graph's fixed
// members, and VFW_E_WRONG_STATE when StartVideo has not bound a device; the teardown skips what
// is absent.
class TARNELO_EXPORT TVideoSample : public TObject {
 public:
  TVideoSample(HWND VideoCanvasHandle, bool ForceRGB, std::int32_t WhichMethodToCallback,
               HRESULT& HR);
  // Swallows what tearDownGraph raises: a destructor lets no exception out.
  ~TVideoSample() override;

  // Stops the graph, takes apart what was connected, withdraws the callbacks and notifications
  // and releases every interface. Every step runs even when an earlier one raised; the first
  // exception is raised again at the end. Once it returned or raised, nothing is left to tear
  // down and a second call does nothing.
  void tearDownGraph();

  void ResizeVideoWindow();
  HRESULT RestartVideo();
  HRESULT StartVideo(const String& CaptureDeviceName, bool Visible, String& DeviceSelected);
  HRESULT PauseVideo();
  HRESULT ResumeVideo();
  HRESULT StopVideo();
  // Copies the grabber's current sample into `pb` (allocated with std::malloc, reused while the
  // size stays the same; the caller frees it with std::free).
  HRESULT GetImageBuffer(PByteArray& pb, std::int32_t& Size);
  HRESULT SetPreviewState(bool nShow);
  HRESULT ShowPropertyDialog();
  HRESULT ShowPropertyDialog_CaptureStream();
  HRESULT GetVideoPropAmpEx(VideoProcAmpProperty Prop, LONG& Min, LONG& Max, LONG& Step,
                            LONG& Default, LONG& Flags, LONG& Actual);
  HRESULT SetVideoPropAmpEx(VideoProcAmpProperty Prop, LONG Flags, LONG Value);
  void GetVideoPropAmpPercent(VideoProcAmpProperty Prop, std::int32_t& AcPerCent);
  void SetVideoPropAmpPercent(VideoProcAmpProperty Prop, std::int32_t AcPerCent);
  void GetVideoSize(LONG& Width, LONG& height);
  HRESULT ShowVfWCaptureDlg();
  HRESULT GetStreamInfo(std::int32_t& Width, std::int32_t& Height, DWORD& FourCC);
  HRESULT GetExProp(GUID guidPropSet, AMPROPERTY_PIN dwPropID, void* pInstanceData,
                    DWORD cbInstanceData, void* pPropData, DWORD cbPropData, DWORD& pcbReturned);
  HRESULT SetExProp(GUID guidPropSet, AMPROPERTY_PIN dwPropID, void* pInstanceData,
                    DWORD cbInstanceData, void* pPropData, DWORD cbPropData);
  HRESULT GetCaptureIAMStreamConfig(ComPtr<IAMStreamConfig>& pSC);
  void DeleteCaptureGraph();
  void SetCallBack(const TVideoSampleCallBack& CB);
  TPLAYSTATE GetPlayState() const { return g_psCurrent; }
  void GetListOfVideoSizes(TStringList* VidSize);
  HRESULT SetVideoSizeByListIndex(std::int32_t ListIndex);
  // The frame rates, in frames per second and fastest first, that the device offers for the
  // format at `ListIndex` of GetListOfVideoSizes (the positions SetVideoSizeByListIndex takes),
  // read anew from its capability: the distinct ones of the fastest (the capability's
  // MinFrameInterval), the format's own (the media type's AvgTimePerFrame, the rate a switch to
  // the format asks for) and the slowest (MaxFrameInterval). An interval of 0 is no rate and
  // left out. A capability describes a range: the device may take rates between these too (a
  // V4L2 camera's discrete intervals other than its shortest, its default and its longest
  // appear in none of them). S_FALSE and no rate while stopped or for an index outside the
  // list; the stream configuration's failure when the capability cannot be read.
  HRESULT GetFrameRatesByListIndex(std::int32_t ListIndex, std::vector<double>& Rates);

  TPLAYSTATE PlayState() const { return g_psCurrent; }

  // Takes the oldest event the graph has queued, without waiting: the graph posts the
  // notification message for each one, and a caller that owns the capture window reads them
  // here. False when none is queued or the graph was not built. An EC_ERRORABORT taken here
  // becomes the last failure, with the device's result code from the event.
  bool nextGraphEvent(LONG& eventCode);

  // The last failure of this capture: of StartVideo (the first step that failed), or of the
  // running stream as an EC_ERRORABORT taken by nextGraphEvent reports it. No failure (S_OK)
  // before, and after a StartVideo that succeeded until the stream reports one.
  const TCaptureFailure& LastFailure() const { return lastFailure_; }
  // Records a failure of this capture that the caller met (an exception, a stream format that
  // cannot be read) as the last failure, in words naming the camera; returns it.
  const TCaptureFailure& NoteFailure(HRESULT Code, TFailureStage Stage);

 private:
  HRESULT InitCaptureGraph(bool ForceRGB, std::int32_t WhichMethodToCallback);
  HRESULT SelectCaptureDevice(String Name, String& DeviceSelected, ComPtr<IBaseFilter>* Source);
  HRESULT BuildFormatList();
  HRESULT BuildAndRunGraph(bool Visible);
  HRESULT SetupVideoWindow();
  void RemoveDownstream(IBaseFilter* filter);
  // The steps of DetachGraph, each run by `step` (see tearDownGraph).
  template <class Step>
  void DetachGraph(Step&& step);
  HRESULT ShowPropertyPages(IUnknown* Object, const String& Caption);

  // S_OK when every fixed member of the graph exists, E_POINTER otherwise.
  HRESULT CheckGraph() const;
  // CheckGraph, then VFW_E_WRONG_STATE while no device is bound.
  HRESULT CheckSource() const;

  HWND ghApp = nullptr;
  ComPtr<IVideoWindow> pIVideoWindow;
  ComPtr<IMediaControl> pIMediaControl;
  ComPtr<IMediaEventEx> pIMediaEventEx;
  ComPtr<IGraphBuilder> pIGraphBuilder;
  ComPtr<ICaptureGraphBuilder2> pICapGraphBuild2;
  TPLAYSTATE g_psCurrent = PS_Stopped;
  ComPtr<IAMStreamConfig> pIAMStreamConfig;  // stays empty: fetched anew at each use
  ComPtr<IBaseFilter> piBFSampleGrabber;
  ComPtr<IAMVideoProcAmp> pIAMVideoProcAmp;
  ComPtr<IBaseFilter> pIBFNullRenderer;
  ComPtr<IKsPropertySet> pIKsPropertySet;
  ComPtr<ISampleGrabber> pISampleGrabber;
  ComPtr<IBaseFilter> pIBFVideoSource;
  TSampleGrabberCB* SGrabberCB = nullptr;  // kept alive by _SGrabberCB
  ComPtr<TSampleGrabberCBInt> _SGrabberCB;
  bool fVisible = false;
  TVideoSampleCallBack CallBack;
  std::vector<TFormatInfo> FormatArr;
  // The camera failures name: the trimmed request, then the selected device's friendly name.
  String deviceName_;
  TCaptureFailure lastFailure_;
};
