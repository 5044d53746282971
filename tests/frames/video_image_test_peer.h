// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Test access to TVideoImage: drive the frame callback as the streaming thread would and set
// the stream format without a camera.
#pragma once

#include <vector>

#include "frames/video_image.h"

struct TVideoImageTestPeer {
  static void SetStream(TVideoImage& v, std::int32_t w, std::int32_t h, DWORD fourCC) {
    v.fWidth = w;
    v.fHeight = h;
    v.fFourCC = fourCC;
    v.fBitmap->SetPixelFormat(pf24bit);
    v.fBitmap->SetWidth(w);
    v.fBitmap->SetHeight(h);
  }
  // The stream's size and code without sizing the bitmap (an absurd stream size).
  static void SetStreamFields(TVideoImage& v, std::int32_t w, std::int32_t h, DWORD fourCC) {
    v.fWidth = w;
    v.fHeight = h;
    v.fFourCC = fourCC;
  }
  static void Deliver(TVideoImage& v, std::vector<BYTE>& frame) {
    auto size = static_cast<std::int32_t>(frame.size());
    v.NewFrameCallBack(frame.data(), size);
  }
  // The same for a frame captured in `format`.
  static void DeliverTagged(TVideoImage& v, std::vector<BYTE>& frame,
                            const SampleFormatTag& format) {
    auto size = static_cast<std::int32_t>(frame.size());
    v.NewFrameCallBack(frame.data(), size, format);
  }
  // Decodes `count` bytes at `buffer` as the newest frame would be, the flag cleared first.
  static void Unpack(TVideoImage& v, std::int32_t count, const BYTE* buffer) {
    v.fImageUnpacked.store(false);
    v.UnpackFrame(count, buffer);
  }
  static void SetIdleTick(TVideoImage& v, DWORD tick) { v.IdleEventTick.store(tick); }
  static DWORD IdleTick(const TVideoImage& v) { return v.IdleEventTick.load(); }
  static std::int32_t NewestSlot(const TVideoImage& v) { return v.fImagePtrIndex.load(); }
  static const BYTE* Slot(const TVideoImage& v, int i) { return v.fImagePtr[i].get(); }
  static std::int32_t SlotSize(const TVideoImage& v, int i) { return v.fImagePtrSize[i]; }
  static TBitmap& Bitmap(TVideoImage& v) { return *v.fBitmap; }
};
