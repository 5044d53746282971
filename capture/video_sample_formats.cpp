// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// TVideoSample: the device's capture formats, the current stream format and switching formats.
#include "capture/video_sample.h"

#include <algorithm>
#include <utility>

#include "capture/format_text.h"

namespace {

// Reads capability `index` of `config`. The count's result is not examined, but the size the
// configuration reports is: the capability is read into a VIDEO_STREAM_CONFIG_CAPS, which a
// structure of another size (or none reported) would overrun.
HRESULT readCapability(IAMStreamConfig& config, int index, MediaTypePtr& pmt,
                       VIDEO_STREAM_CONFIG_CAPS& caps) {
  int count = 0;
  int size = 0;
  config.GetNumberOfCapabilities(&count, &size);
  if (size != int(sizeof(VIDEO_STREAM_CONFIG_CAPS))) return E_UNEXPECTED;
  AM_MEDIA_TYPE* mt = nullptr;
  const HRESULT hr = config.GetStreamCaps(index, &mt, reinterpret_cast<BYTE*>(&caps));
  pmt.reset(mt);
  return hr;
}

}  // namespace

HRESULT TVideoSample::GetCaptureIAMStreamConfig(ComPtr<IAMStreamConfig>& pSC) {
  pSC.Clear();
  HRESULT hr = CheckSource();
  if (FAILED(hr)) return hr;
  hr = pICapGraphBuild2->FindInterface(&PIN_CATEGORY_CAPTURE, &MEDIATYPE_Video,
                                       pIBFVideoSource.Get(), IID_IAMStreamConfig,
                                       pSC.ReleaseAndGetVoidAddress());
  // Success without an interface is no stream configuration, for every caller alike.
  if (SUCCEEDED(hr) && !pSC) return E_NOINTERFACE;
  return hr;
}

HRESULT TVideoSample::BuildFormatList() {
  FormatArr.clear();
  ComPtr<IAMStreamConfig> pSC;
  HRESULT hr = GetCaptureIAMStreamConfig(pSC);
  int count = 0;
  int size = 0;
  if (hr == S_OK) hr = pSC->GetNumberOfCapabilities(&count, &size);
  // Each capability is read into a VIDEO_STREAM_CONFIG_CAPS: a device that describes its
  // capabilities with a structure of another size gets none read, as if all were unreadable.
  if (hr == S_OK && size == int(sizeof(VIDEO_STREAM_CONFIG_CAPS))) {
    for (int i = 0; i < count; ++i) {
      AM_MEDIA_TYPE* mt = nullptr;
      VIDEO_STREAM_CONFIG_CAPS caps{};
      hr = pSC->GetStreamCaps(i, &mt, reinterpret_cast<BYTE*>(&caps));
      MediaTypePtr pmt(mt);
      if (FAILED(hr) || !pmt) continue;
      TFormatInfo& info = FormatArr.emplace_back();
      info.Width = caps.InputSize.cx;
      info.Height = caps.InputSize.cy;
      info.SSize = pmt->lSampleSize;
      info.OIndex = i;
      info.FourCC = fourCCOfSubtype(pmt->subtype);
      info.pmt = std::move(pmt);
    }
  }
  // Passes over neighbouring pairs until one swaps nothing; equal sizes keep their OIndex order.
  for (bool swapped = true; swapped;) {
    swapped = false;
    for (std::size_t i = 1; i < FormatArr.size(); ++i) {
      const TFormatInfo& a = FormatArr[i - 1];
      const TFormatInfo& b = FormatArr[i];
      if (a.Width > b.Width || (a.Width == b.Width && a.Height > b.Height)) {
        std::swap(FormatArr[i - 1], FormatArr[i]);
        swapped = true;
      }
    }
  }
  return hr;
}

HRESULT TVideoSample::GetStreamInfo(std::int32_t& Width, std::int32_t& Height, DWORD& FourCC) {
  Width = 0;
  Height = 0;
  HRESULT hr = CheckSource();
  if (FAILED(hr)) return hr;
  {
    ScopedSendBlock block;  // both stops wait for the streaming thread
    pIMediaControl->Stop();
    pIBFVideoSource->Stop();
  }
  ComPtr<IAMStreamConfig> pSC;
  hr = GetCaptureIAMStreamConfig(pSC);
  if (hr == S_OK) {
    AM_MEDIA_TYPE* mt = nullptr;
    hr = pSC->GetFormat(&mt);
    MediaTypePtr pmt(mt);
    // The format block comes from the device: it is read only when it holds a whole header.
    if (SUCCEEDED(hr) && pmt && pmt->formattype == FORMAT_VideoInfo && pmt->pbFormat &&
        pmt->cbFormat >= sizeof(VIDEOINFOHEADER)) {
      const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(pmt->pbFormat);
      Width = vih->bmiHeader.biWidth;
      // The absolute value, as a 32-bit integer computes it (no overflow for INT32_MIN).
      LONG h = vih->bmiHeader.biHeight;
      Height = h < 0 ? static_cast<std::int32_t>(0u - static_cast<std::uint32_t>(h)) : h;
      FourCC = vih->bmiHeader.biCompression;
    }
  }
  pIBFVideoSource->Run(0);
  pIMediaControl->Run();
  return hr;
}

void TVideoSample::GetListOfVideoSizes(TStringList* VidSize) {
  if (!VidSize) return;
  try {
    VidSize->Clear();
  } catch (...) {
    return;  // a list that cannot be cleared is left as it is
  }
  if (g_psCurrent == PS_Stopped) return;
  for (const TFormatInfo& info : FormatArr)
    VidSize->Add(formatInfoText(info));
}

HRESULT TVideoSample::SetVideoSizeByListIndex(std::int32_t ListIndex) {
  if (ListIndex < 0 || static_cast<std::size_t>(ListIndex) >= FormatArr.size()) return S_FALSE;
  int index = FormatArr[ListIndex].OIndex;
  HRESULT hr = CheckSource();
  if (FAILED(hr)) return hr;
  ScopedSendBlock block;  // the stop waits for the streaming thread
  pIMediaControl->Stop();
  ComPtr<IAMStreamConfig> pSC;
  hr = GetCaptureIAMStreamConfig(pSC);
  if (SUCCEEDED(hr)) {
    MediaTypePtr pmt;
    VIDEO_STREAM_CONFIG_CAPS caps{};
    hr = readCapability(*pSC.Get(), index, pmt, caps);
    if (SUCCEEDED(hr)) hr = pSC->SetFormat(pmt.get());
  }
  pIMediaControl->Run();
  return hr;
}

HRESULT TVideoSample::GetFrameRatesByListIndex(std::int32_t ListIndex, std::vector<double>& Rates) {
  Rates.clear();
  if (g_psCurrent == PS_Stopped || ListIndex < 0 ||
      static_cast<std::size_t>(ListIndex) >= FormatArr.size())
    return S_FALSE;
  ComPtr<IAMStreamConfig> pSC;
  HRESULT hr = GetCaptureIAMStreamConfig(pSC);
  if (FAILED(hr)) return hr;
  MediaTypePtr pmt;
  VIDEO_STREAM_CONFIG_CAPS caps{};
  hr = readCapability(*pSC.Get(), FormatArr[ListIndex].OIndex, pmt, caps);
  if (FAILED(hr)) return hr;
  std::vector<REFERENCE_TIME> intervals = {caps.MinFrameInterval, caps.MaxFrameInterval};
  // The format block comes from the device: it is read only when it holds a whole header.
  if (pmt && pmt->formattype == FORMAT_VideoInfo && pmt->pbFormat &&
      pmt->cbFormat >= sizeof(VIDEOINFOHEADER))
    intervals.push_back(reinterpret_cast<const VIDEOINFOHEADER*>(pmt->pbFormat)->AvgTimePerFrame);
  std::erase_if(intervals, [](REFERENCE_TIME i) { return i <= 0; });
  std::sort(intervals.begin(), intervals.end());
  intervals.erase(std::unique(intervals.begin(), intervals.end()), intervals.end());
  for (REFERENCE_TIME interval : intervals)
    Rates.push_back(10'000'000.0 / static_cast<double>(interval));  // 100 ns units
  return S_OK;
}

void TVideoSample::GetVideoSize(LONG& Width, LONG& height) {
  Width = 0;
  height = 0;
  if (!pIGraphBuilder) return;
  ComPtr<IBasicVideo> basicVideo;
  if (pIGraphBuilder.As(basicVideo) == S_OK) basicVideo->GetVideoSize(&Width, &height);
}
