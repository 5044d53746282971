// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// TVideoImage: the frame callback on the streaming thread and the frame message on the
// user-interface thread.
#include <algorithm>
#include <cstring>
#include <new>
#include <thread>

#include "frames/video_image.h"
#include "frames/video_image_slot_reader.h"

namespace {

// The frame's own bytes at the buffer's start, where the sample says how long it is.
std::int32_t validLength(std::int32_t size, const SampleFormatTag& format) {
  return format.dataLength > 0 ? std::min<std::int32_t>(format.dataLength, size) : size;
}

}  // namespace

void TVideoImage::NewFrameCallBack(PByteArray pb, std::int32_t& Size,
                                   const SampleFormatTag& Format) {
  CallFrameTap(pb, Size, Format);
  try {
    std::int32_t frames = fFrameCnt.fetch_add(1, std::memory_order_relaxed) + 1;
    DWORD now = timeGetTime();
    if (frames % 30 == 0) {
      DWORD mark = f30FrameTick.load(std::memory_order_relaxed);
      DWORD elapsed = now - mark;  // modulo 2^32: the clock's wrap does no harm
      // An elapsed time of 0 ms leaves the rate as it was instead of dividing by zero.
      if (mark != 0 && elapsed != 0)
        fFPS.store(30000.0 / static_cast<double>(elapsed), std::memory_order_relaxed);
      f30FrameTick.store(now, std::memory_order_relaxed);
    }

    auto idle = static_cast<std::int32_t>(now - IdleEventTick.load(std::memory_order_relaxed));
    if (idle > 1000 || idle < -1000) {
      fSkipCnt.fetch_add(1, std::memory_order_relaxed);
      return;
    }

    std::int32_t idx = (fImagePtrIndex.load(std::memory_order_relaxed) + 1) % 3;
    if (idx == fUiSlot.load(std::memory_order_seq_cst)) idx = (idx + 1) % 3;

    if (fImagePtrSize[idx] != Size) {
      fImagePtr[idx].reset();
      fImagePtrSize[idx] = 0;
      // Zeroed, so the part of a slot no frame has filled yet (below) never reads as garbage.
      fImagePtr[idx].reset(new (std::nothrow) BYTE[static_cast<std::size_t>(Size)]());
      if (!fImagePtr[idx]) {
        // Out of memory on the streaming thread: the frame is dropped like a skipped one.
        fSkipCnt.fetch_add(1, std::memory_order_relaxed);
        return;
      }
      fImagePtrSize[idx] = Size;
    }
    // Only the valid data where the sample says how long it is: the rest of a compressed
    // frame's buffer holds nothing of this frame, and copying it would cost a frame's worth
    // of raw pixels per Motion-JPEG frame.
    const std::int32_t valid = validLength(Size, Format);
    std::memcpy(fImagePtr[idx].get(), pb, static_cast<std::size_t>(valid));
    // The only writer: a load and a store, no read-modify-write.
    const std::uint64_t sequence = nextSequence_.load(std::memory_order_relaxed) + 1;
    nextSequence_.store(sequence, std::memory_order_relaxed);
    slotSequence_[idx] = sequence;
    slotFormat_[idx] = Format;
    slotFormat_[idx].dataLength = valid;
    fImagePtrIndex.store(idx, std::memory_order_seq_cst);
    fImageUnpacked.store(false, std::memory_order_release);
    PostMessage(fMessageHWND, fMsgNewFrame, static_cast<WPARAM>(Size),
                reinterpret_cast<LPARAM>(fImagePtr[idx].get()));
    Sleep(0);
  } catch (...) {
    // Nothing may leave the streaming thread's callback; a frame that fails is lost.
  }
}

void TVideoImage::CallFrameTap(PByteArray pb, std::int32_t Size, const SampleFormatTag& Format) {
  frameTapCallers_.fetch_add(1, std::memory_order_seq_cst);
  if (TVideoFrameTap* tap = frameTap_.load(std::memory_order_seq_cst)) {
    const TVideoFrame frame{pb, validLength(Size, Format), Format, Format.captureTime,
                            ++tapSequence_};
    try {
      (*tap)(frame);
    } catch (...) {
      // The tap's failure is its own: the hand-off below still gets the frame.
    }
  }
  frameTapCallers_.fetch_sub(1, std::memory_order_release);
}

void TVideoImage::SetFrameTap(TVideoFrameTap Tap) {
  std::unique_ptr<TVideoFrameTap> next =
      Tap ? std::make_unique<TVideoFrameTap>(std::move(Tap)) : nullptr;
  frameTap_.store(next.get(), std::memory_order_seq_cst);
  // A call that loaded the previous tap is still counted; a tap runs in bounded time.
  while (frameTapCallers_.load(std::memory_order_seq_cst) != 0)
    std::this_thread::yield();
  frameTapOwner_ = std::move(next);
}

void TVideoImage::HandleFrameMessage() {
  if (fBusy) {
    fSkipCnt.fetch_add(1, std::memory_order_relaxed);
    return;
  }
  SlotReader reader(*this);
  try {
    fBusy = true;
    fImageUnpacked.store(false, std::memory_order_release);
    bitmapSequence_ = 0;
    PaintDisplayCanvas();
    if (fOnNewFrame) {
      TNewVideoFrameEvent handler = fOnNewFrame;  // the handler may replace the event
      handler(this, fWidth, fHeight, fImagePtr[reader.slot()].get());
    }
    fBusy = false;
  } catch (...) {
    if (Application) Application->HandleException(this, std::current_exception());
    fBusy = false;
  }
}

void TVideoImage::PaintDisplayCanvas() {
  if (!fDisplayCanvas) return;
  EnsureUnpacked();
  if (fDisplayCanvas->LockCount() >= 1) return;
  fDisplayCanvas->Lock();
  try {
    fDisplayCanvas->Draw(0, 0, fBitmap.get());
  } catch (...) {
    fDisplayCanvas->Unlock();
    throw;
  }
  fDisplayCanvas->Unlock();
}
