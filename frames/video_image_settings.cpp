// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// TVideoImage: camera image properties and the capture resolution.
#include "frames/video_image.h"

std::int32_t TVideoImage::TranslateVideoProperty(TVideoProperty VP,
                                                 VideoProcAmpProperty& Prop) const {
  if (VP > VP_Gain) return 1;
  Prop = static_cast<VideoProcAmpProperty>(VP);
  return 0;
}

HRESULT TVideoImage::GetVideoPropertySettings(TVideoProperty VP, std::int32_t& MinVal,
                                              std::int32_t& MaxVal, std::int32_t& StepSize,
                                              std::int32_t& Default, std::int32_t& Actual,
                                              bool& AutoMode) {
  auto setDefaults = [&] {
    MinVal = -1;
    MaxVal = -1;
    StepSize = 0;
    Default = 0;
    Actual = 0;
    AutoMode = true;
  };
  setDefaults();
  LONG flags = 0;
  if (!VideoSample) return S_FALSE;
  // An out-of-range VP is passed on as its own number; the device refuses it.
  auto prop = static_cast<VideoProcAmpProperty>(VP);
  TranslateVideoProperty(VP, prop);
  HRESULT hr =
      VideoSample->GetVideoPropAmpEx(prop, MinVal, MaxVal, StepSize, Default, flags, Actual);
  if (FAILED(hr)) {
    setDefaults();
    return hr;
  }
  // AutoMode is false exactly for the flags word 1 and true for any other word. Callers rely
  // on this mapping (and on the opposite one when writing), odd as it looks: reading a
  // property and writing back what was read keeps the device's mode for the words 1 and 2.
  AutoMode = flags != 1;
  return hr;
}

HRESULT TVideoImage::SetVideoPropertySettings(TVideoProperty VP, std::int32_t Actual,
                                              bool AutoMode) {
  auto prop = static_cast<VideoProcAmpProperty>(VP);
  HRESULT result = TranslateVideoProperty(VP, prop);
  if (!VideoSample) return result;
  // AutoMode true is written as the flags word 2 and false as 1, as callers expect.
  return VideoSample->SetVideoPropAmpEx(prop, AutoMode ? 2 : 1, Actual);
}

void TVideoImage::GetListOfSupportedVideoSizes(TStringList* VidSize) {
  if (VideoSample) VideoSample->GetListOfVideoSizes(VidSize);
}

std::vector<double> TVideoImage::GetFrameRatesByIndex(std::int32_t Index) {
  std::vector<double> rates;
  if (VideoSample) VideoSample->GetFrameRatesByListIndex(Index, rates);
  return rates;
}

void TVideoImage::SetResolutionByIndex(std::int32_t Index) {
  if (!VideoSample) return;
  VideoSample->SetVideoSizeByListIndex(Index);
  ReadStreamFormat();  // when unreadable the capture goes on with the old values
}
