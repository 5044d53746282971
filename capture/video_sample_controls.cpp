// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// TVideoSample: property pages, device dialogs, amplifier and kernel-streaming properties.
#include "capture/video_sample.h"

#include <cstdlib>
#include <iterator>
#include <memory>

#include "capture/prop_amp_percent.h"
#include "platform/com/com_api.h"
#include "platform/com/property_frame.h"

namespace {

// Shows the camera's dialogs and passes its amplifier and driver properties and the grabber's
// current sample to the caller. The dialogs that may change the stream stop the graph first and
// run it again afterwards, whatever the dialog returned. The percent methods go through
// GetVideoPropAmpEx for the range and leave the arithmetic to the prop_amp_percent functions.
// Amplifier and property set calls answer S_FALSE when the device's interface is absent, which
// passes SUCCEEDED, so callers compare with S_OK.
struct TaskMemFree {
  void operator()(GUID* p) const { CoTaskMemFree(p); }
};

}  // namespace

HRESULT TVideoSample::ShowPropertyPages(IUnknown* Object, const String& Caption) {
  ComPtr<ISpecifyPropertyPages> specify;
  HRESULT hr =
      Object->QueryInterface(IID_ISpecifyPropertyPages, specify.ReleaseAndGetVoidAddress());
  if (hr != S_OK) return hr;
  CAUUID pages{0, nullptr};
  hr = specify->GetPages(&pages);
  if (hr != S_OK) return hr;
  // Takes ownership before the count is checked, so the array is freed on the early return too.
  std::unique_ptr<GUID, TaskMemFree> pageArray(pages.pElems);  // ours to free
  // Without pages no dialog appears, and that counts as success.
  if (static_cast<LONG>(pages.cElems) <= 0) return S_OK;
  IUnknown* objects[] = {Object};
  // Modal: returns when the user has closed the dialog.
  return OleCreatePropertyFrame(ghApp, 0, 0, Caption.c_str(), 1, objects, pages.cElems,
                                pageArray.get(), 0, 0, nullptr);
}

HRESULT TVideoSample::ShowPropertyDialog() {
  HRESULT hr = CheckSource();
  if (FAILED(hr)) return hr;
  FILTER_INFO info{};
  hr = pIBFVideoSource->QueryFilterInfo(&info);
  if (FAILED(hr)) return hr;
  // QueryFilterInfo adds a reference to the graph; attaching it here releases it on return.
  ComPtr<IFilterGraph> graph = ComPtr<IFilterGraph>::Attach(info.pGraph);
  std::size_t length = 0;
  // Bounded by the array's size, so a name that fills it without a terminator is not read past its
  // end.
  while (length < std::size(info.achName) && info.achName[length] != 0)
    ++length;
  // The graph keeps running while the pages are open.
  return ShowPropertyPages(pIBFVideoSource.Get(), String(info.achName, length));
}

HRESULT TVideoSample::ShowPropertyDialog_CaptureStream() {
  HRESULT hr = CheckSource();
  if (FAILED(hr)) return hr;
  {
    // The block ends with the stop. Held longer, it would refuse sample messages for as long as
    // the user keeps the dialog open.
    ScopedSendBlock block;  // the stop waits for the streaming thread
    pIMediaControl->Stop();
  }
  ComPtr<IAMStreamConfig> pSC;
  hr = GetCaptureIAMStreamConfig(pSC);
  if (hr == S_OK) hr = ShowPropertyPages(pSC.Get(), u"");
  // Reached after a failed lookup or dialog as well, so the stream does not stay stopped; hr still
  // reports the lookup or the dialog.
  pIMediaControl->Run();
  return hr;
}

HRESULT TVideoSample::ShowVfWCaptureDlg() {
  HRESULT hr = CheckSource();
  if (FAILED(hr)) return hr;
  {
    ScopedSendBlock block;  // the stop waits for the streaming thread
    pIMediaControl->Stop();
  }
  ComPtr<IAMVfwCaptureDialogs> dialogs;
  hr = pICapGraphBuild2->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video,
                                       pIBFVideoSource.Get(), IID_IAMVfwCaptureDialogs,
                                       dialogs.ReleaseAndGetVoidAddress());
  // Looks in three places in turn: the capture path of the source, the graph builder, the filter
  // graph. If all fail, hr is the last query's failure.
  if (FAILED(hr)) hr = pICapGraphBuild2.As(dialogs);
  if (FAILED(hr)) hr = pIGraphBuilder.As(dialogs);
  // A driver without a source dialog leaves hr at the lookup's success, and nothing is shown.
  if (SUCCEEDED(hr) && dialogs && dialogs->HasDialog(VfwCaptureDialog_Source) == S_OK)
    hr = dialogs->ShowDialog(VfwCaptureDialog_Source, ghApp);
  pIMediaControl->Run();
  return hr;
}

HRESULT TVideoSample::GetVideoPropAmpEx(VideoProcAmpProperty Prop, LONG& Min, LONG& Max, LONG& Step,
                                        LONG& Default, LONG& Flags, LONG& Actual) {
  if (!pIAMVideoProcAmp) return S_FALSE;
  HRESULT hr = pIAMVideoProcAmp->GetRange(Prop, &Min, &Max, &Step, &Default, &Flags);
  // Gives Actual a value before the current one is read, even when GetRange failed.
  Actual = Default;
  if (hr != S_OK) return hr;
  return pIAMVideoProcAmp->Get(Prop, &Actual, &Flags);  // the current flags replace the caps
}

HRESULT TVideoSample::SetVideoPropAmpEx(VideoProcAmpProperty Prop, LONG Flags, LONG Value) {
  if (!pIAMVideoProcAmp) return S_FALSE;
  // The interface takes the value before the flags, the reverse of this method's parameters.
  return pIAMVideoProcAmp->Set(Prop, Value, Flags);
}

void TVideoSample::GetVideoPropAmpPercent(VideoProcAmpProperty Prop, std::int32_t& AcPerCent) {
  PropAmpRange r;
  LONG flags = 0;
  LONG actual = 0;
  AcPerCent = -1;
  if (GetVideoPropAmpEx(Prop, r.Min, r.Max, r.Step, r.Default, flags, actual) != S_OK) return;
  // -1 stands for no percent: the property could not be read, or Max equals Min. With Min 0, Max
  // 255 and a value of 128 the result is 12800 / 255 = 50.2, so 50.
  AcPerCent = propAmpPercentOf(r, actual).value_or(-1);
}

void TVideoSample::SetVideoPropAmpPercent(VideoProcAmpProperty Prop, std::int32_t AcPerCent) {
  PropAmpRange r;
  LONG flags = 0;
  LONG actual = 0;
  if (GetVideoPropAmpEx(Prop, r.Min, r.Max, r.Step, r.Default, flags, actual) != S_OK) return;
  // With Min 10, Max 210 and Step 8, 50 percent gives 100, cut to 96, the multiple of 8 below it,
  // plus 10: 106. A percent of 101 gives Default.
  std::optional<LONG> value = propAmpValueOfPercent(r, AcPerCent);
  if (!value) return;
  // The pointer needs no check here: GetVideoPropAmpEx returns S_OK only when it is set.
  pIAMVideoProcAmp->Set(Prop, *value, flags);  // with the property's current flags
}

HRESULT TVideoSample::GetExProp(GUID guidPropSet, AMPROPERTY_PIN dwPropID, void* pInstanceData,
                                DWORD cbInstanceData, void* pPropData, DWORD cbPropData,
                                DWORD& pcbReturned) {
  // Returns before the call, so pcbReturned keeps the caller's value.
  if (!pIKsPropertySet) return S_FALSE;
  return pIKsPropertySet->Get(guidPropSet, dwPropID, pInstanceData, cbInstanceData, pPropData,
                              cbPropData, &pcbReturned);
}

HRESULT TVideoSample::SetExProp(GUID guidPropSet, AMPROPERTY_PIN dwPropID, void* pInstanceData,
                                DWORD cbInstanceData, void* pPropData, DWORD cbPropData) {
  if (!pIKsPropertySet) return S_FALSE;
  return pIKsPropertySet->Set(guidPropSet, dwPropID, pInstanceData, cbInstanceData, pPropData,
                              cbPropData);
}

HRESULT TVideoSample::GetImageBuffer(PByteArray& pb, std::int32_t& Size) {
  if (!pISampleGrabber) return E_POINTER;
  LONG n = 0;
  // With a null buffer the grabber only reports the size it needs. A failure here leaves pb and
  // Size as they were.
  HRESULT hr = pISampleGrabber->GetCurrentBuffer(&n, nullptr);
  if (hr != S_OK) return hr;
  // Size counts only while pb holds a block: a block of 921600 bytes is kept for another sample of
  // 921600 and freed for one of 230400. With a null pb, Size may hold anything on entry.
  if (pb && Size != n) {
    std::free(pb);
    pb = nullptr;
    Size = 0;
  }
  Size = n;
  if (!pb && n > 0) {
    pb = static_cast<PByteArray>(std::malloc(static_cast<std::size_t>(n)));
    if (!pb) return E_OUTOFMEMORY;
  }
  // The grabber copies its current sample into the block; Size stays what was set above.
  return pISampleGrabber->GetCurrentBuffer(&n, reinterpret_cast<LONG*>(pb));
}
