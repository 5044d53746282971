// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The callback bridge's two methods, run on the graph's streaming thread.
#include "capture/sample_grabber_cb.h"

#include "platform/vcl/application.h"

HRESULT TSampleGrabberCBImpl::SampleCB(double, IMediaSample* pSample) {
  if (!pSample) return S_OK;
  // The buffer's size, not the valid length: the frame callback judges the data itself.
  LONG size = pSample->GetSize();
  if (size <= 0) return S_OK;
  BYTE* pb = nullptr;
  // A sample without an address is dropped like one whose address cannot be read.
  if (FAILED(pSample->GetPointer(&pb)) || !pb) return S_OK;
  Deliver(pb, size, pSample->GetFormatTag());
  return S_OK;
}

HRESULT TSampleGrabberCBImpl::BufferCB(double, BYTE* pBuffer, LONG BufferLen) {
  if (BufferLen <= 0 || !pBuffer) return S_OK;
  Deliver(pBuffer, BufferLen, SampleFormatTag{});  // a bare buffer does not say its format
  return S_OK;
}

void TSampleGrabberCBImpl::Deliver(PByteArray pb, LONG size, const SampleFormatTag& format) {
  // One load: the pair called is exactly the pair that was registered.
  TVideoSampleCallBack cb = CallBack.Load();
  if (cb) {
    std::int32_t s = size;  // the callee may write into it; nothing reads it back
    cb.Code(cb.Data, pb, s, format);
    return;
  }
  // Waits for the main window's thread unless a graph operation there refuses the send; a
  // refused send drops the sample.
  HWND mainWindow = Application ? Application->MainFormHandle() : nullptr;
  SendMessageW(mainWindow, kSampleMessage, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(pb));
}
