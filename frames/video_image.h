// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// TVideoImage: the camera facade a viewer holds for its whole life.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "capture/capture_types.h"
#include "capture/video_sample.h"
#include "frames/yuv_tables.h"
#include "platform/export.h"
#include "platform/vcl/application.h"
#include "platform/vcl/bitmap.h"
#include "platform/vcl/canvas.h"
#include "platform/vcl/jpeg_image.h"
#include "platform/vcl/memory_stream.h"
#include "platform/vcl/string_list.h"
#include "platform/win/windows.h"

// The new-frame event: Sender, the stream's width and height, and the newest raw frame in its
// ring slot. An empty function is "no event".
using TNewVideoFrameEvent =
    std::function<void(TObject* Sender, std::int32_t Width, std::int32_t Height, void* DataPtr)>;

// One frame as the camera delivered it, handed to a frame tap. The bytes are borrowed: they are
// valid only during the call, and a tap that keeps them copies them.
struct TVideoFrame {
  // The frame's valid bytes: for a Motion-JPEG frame its own length, not the buffer's size.
  const BYTE* Data = nullptr;
  std::int32_t Length = 0;
  // The format it was captured in (width 0 when the source did not say).
  SampleFormatTag Format;
  // When the camera captured it, in microseconds of the monotonic clock (as FrameCaptureTime).
  std::int64_t CaptureTime = 0;
  // Its place in capture order: 1 for the first frame a tap saw, one more for each frame after
  // it that a tap saw (frames delivered while no tap was set are not counted).
  std::uint64_t Sequence = 0;
};

// A frame tap: sees every frame the camera delivers, on the streaming thread, before the
// hand-off decides whether to keep it. An empty function is "no tap".
using TVideoFrameTap = std::function<void(const TVideoFrame& Frame)>;

// The camera image properties, numbered like the video processing amplifier's.
enum TVideoProperty : std::uint8_t {
  VP_Brightness = 0,
  VP_Contrast = 1,
  VP_Hue = 2,
  VP_Saturation = 3,
  VP_Sharpness = 4,
  VP_Gamma = 5,
  VP_ColorEnable = 6,
  VP_WhiteBalance = 7,
  VP_BacklightCompensation = 8,
  VP_Gain = 9,
};

// The number of the frame message posted to the object's own message window.
inline constexpr UINT kNewFrameMessage = WM_USER + 662;  // 1686

// Starts and stops a camera, takes every frame from the streaming thread to the user-interface
// thread, decodes the newest frame on demand and forwards camera settings.
//
// Threads: created, used and released on the user-interface thread, whose message loop runs
// the message window and the idle notification. Only NewFrameCallBack runs on the streaming
// thread. The two threads share the ring of three slots (fImagePtr, fImagePtrSize, with the
// per-slot sequence numbers), fImagePtrIndex, fUiSlot, fImageUnpacked, the counters, fFPS
// and IdleEventTick, all without a lock; the comments at each field say why the ordering used
// is enough. The streaming thread never waits for the user interface: it posts.
//
// Ring slots: the user-interface thread marks the slot it reads (decodes, or hands to the
// event handler) in fUiSlot. The streaming thread writes the slot after the newest one unless
// that is the marked slot, in which case it writes the one after that: with three slots, one
// that is neither the newest nor the marked one is always free. A slot is thus never
// overwritten or reallocated while the user-interface thread reads it.
class TARNELO_EXPORT TVideoImage : public TObject {
 public:
  TVideoImage();            // Create
  ~TVideoImage() override;  // Destroy: stops a running capture first, then releases

  // Fills DeviceList with the cameras' names. When it finds none for a cause the device
  // sources know (the desktop's camera portal refused access, or there is no portal) while no
  // capture runs, LastFailure() says so (VFW_E_NOT_FOUND, "No camera was found: <cause>.").
  void GetListOfDevices(TStringList* DeviceList);
  void VideoStop();
  void VideoPause();
  void VideoResume();
  std::int32_t VideoStart(const String& DeviceName);
  void GetBitmap(TBitmap* BMP);
  void SetDisplayCanvas(TCanvas* Canvas);
  void ShowProperty();
  void ShowProperty_Stream();
  HRESULT ShowVfWCaptureDlg();
  void GetListOfSupportedVideoSizes(TStringList* VidSize);
  void SetResolutionByIndex(std::int32_t Index);
  // The frame rates the camera offers for the format at `Index` of GetListOfSupportedVideoSizes
  // (the positions SetResolutionByIndex takes), in frames per second, fastest first: its
  // fastest, its default and its slowest, as TVideoSample::GetFrameRatesByListIndex reads them.
  // Empty while no capture runs, for an index outside the list, or when the device names none.
  std::vector<double> GetFrameRatesByIndex(std::int32_t Index);
  HRESULT GetVideoPropertySettings(TVideoProperty VP, std::int32_t& MinVal, std::int32_t& MaxVal,
                                   std::int32_t& StepSize, std::int32_t& Default,
                                   std::int32_t& Actual, bool& AutoMode);
  HRESULT SetVideoPropertySettings(TVideoProperty VP, std::int32_t Actual, bool AutoMode);

  bool IsPaused() const;
  // The oldest queued event of the running capture's graph (EC_DEVICE_LOST, ...), for the
  // capture window that receives the graph's notification message; false when there is none
  // or no capture. An EC_ERRORABORT taken here becomes LastFailure().
  bool nextGraphEvent(LONG& eventCode);
  // Why the last VideoStart failed, or why the capture it started stopped with an error: the
  // result code (kHresultUsbBandwidth when the camera needs more USB bandwidth than is free,
  // HRESULT_DEVICE_BUSY when another program uses it, VFW_E_NOT_FOUND when no camera has the
  // name, ...) and a message for the user that names the camera, the cause and, where there
  // is one, the remedy. A failure of the running capture (an EC_ERRORABORT: a stream the
  // device could not start, after a start or after a size switch, or a transfer error) is
  // recorded when nextGraphEvent takes its event, as the owner of the capture window does on
  // the graph's notification message. Each VideoStart clears it (S_OK, empty message) and a
  // failed one sets it, as does a GetListOfDevices that finds no camera for a known cause
  // (VFW_E_NOT_FOUND, the cause in the message); VideoStart itself still answers only 0 or 1.
  // User-interface thread.
  const TCaptureFailure& LastFailure() const { return fLastFailure; }
  bool VideoRunning() const { return fVideoRunning; }
  std::int32_t VideoWidth() const { return fWidth; }
  std::int32_t VideoHeight() const { return fHeight; }
  const TNewVideoFrameEvent& OnNewVideoFrame() const { return fOnNewFrame; }
  void SetOnNewVideoFrame(TNewVideoFrameEvent event) { fOnNewFrame = std::move(event); }
  // Raised on the user-interface thread, with the object as Sender, when cameras were plugged
  // in or out (or a virtual camera was added or removed): GetListOfDevices then gives the new
  // list. One event per change, within a second; a burst of changes (the several nodes of one
  // USB camera) is one change. The object's message window receives it as WM_DEVICECHANGE
  // with DBT_DEVNODES_CHANGED, registered for AM_KSCATEGORY_CAPTURE while the object lives. A
  // running capture is left alone: an unplugged camera's capture still ends with its graph
  // event. An empty function is "no event".
  const TNotifyEvent& OnDeviceListChanged() const { return fOnDeviceListChanged; }
  // Sets the frame tap, or takes it away with an empty function; user-interface thread, at any
  // time, also while a capture runs. The tap is called on the streaming thread for every frame
  // the camera delivers, in capture order, before the hand-off counts, drops or copies it, so
  // it also sees the frames the hand-off skips. It stays set across stops and starts; the
  // frames' format tells one stream from the next.
  // What a tap may do: copy the frame into memory it owns (a bounded queue prepared before),
  // signal another thread, and return within a small fraction of a frame's time.
  // What it may not do: block or wait (on a lock another thread holds long, on the user
  // interface, on a file), allocate on every frame, or call back into this object. An
  // exception it throws is caught and ignored: the hand-off still gets the frame.
  // Setting another tap returns once the streaming thread has left the previous one, so the
  // previous one's objects may be released then. Without a tap the frame path costs one atomic
  // counter and one load.
  void SetFrameTap(TVideoFrameTap Tap);
  void SetOnDeviceListChanged(TNotifyEvent event) { fOnDeviceListChanged = std::move(event); }
  double FramesPerSecond() const { return fFPS.load(std::memory_order_relaxed); }
  // Frames dropped since the last start: by the frame callback while the user-interface thread
  // was not idle for more than a second, by a frame message that arrived while another was
  // being handled, and frames of this capture in another format than the current one (queued
  // before a size or format switch), which are never decoded. A frame left from an earlier
  // capture is not decoded either, but not counted: this capture never sent it.
  std::int32_t FramesSkipped() const { return fSkipCnt.load(std::memory_order_relaxed); }
  // Whether the picture GetBitmap gave last was decoded from the camera's data: false when
  // that frame could not be decoded (the bitmap then carries the "Unknown compression" mark
  // over the previous picture), when it was dropped for its format (the bitmap is left as it
  // was), and before any frame. A program that stores pictures skips the frames without it.
  // User-interface thread.
  bool FrameDecoded() const { return frameDecoded_; }
  // When the camera captured the frame GetBitmap decoded last (or marked as undecodable), in
  // microseconds of the monotonic clock, the clock of std::chrono::steady_clock and of
  // clock_gettime(CLOCK_MONOTONIC): the driver's timestamp where it is monotonic, the virtual
  // camera's time of making the frame, otherwise the time the frame reached the library. Now
  // minus this is the frame's age. 0 before any frame was decoded. User-interface thread.
  std::int64_t FrameCaptureTime() const { return frameCaptureTime_; }

  // For tests and diagnostics: the message window, the FourCC and whether the newest frame is
  // already decoded.
  HWND MessageWindow() const { return fMessageHWND; }
  DWORD FourCC() const { return fFourCC; }
  bool ImageUnpacked() const { return fImageUnpacked.load(std::memory_order_acquire); }
  // How many frames were decoded (or marked) since creation.
  std::uint64_t DecodeCount() const { return decodeCount_; }

 private:
  friend struct TVideoImageTestPeer;  // tests drive the callback and set the stream format

  // `Format` is the format the frame was captured in; it travels with the frame to its slot.
  void NewFrameCallBack(PByteArray pb, std::int32_t& Size, const SampleFormatTag& Format = {});
  void MessageWndProc(TMessage& Message);
  void AppEventIdle(TObject* Sender, bool& Done);
  void PaintDisplayCanvas();
  void UnpackFrame(std::int32_t Count, const BYTE* Buffer);
  // The same, where only the first `Valid` bytes of the buffer hold the frame (a Motion-JPEG
  // frame is read from those alone; every other format needs all `Count`).
  void UnpackFrame(std::int32_t Count, const BYTE* Buffer, std::int32_t Valid);
  void PrepareYUY2Tables();
  void UnpackI420(const BYTE* Data);
  void UnpackYUY2(const BYTE* Data);
  std::int32_t TranslateVideoProperty(TVideoProperty VP, VideoProcAmpProperty& Prop) const;

  void HandleFrameMessage();
  // Calls the frame tap, if one is set, with this frame; streaming thread.
  void CallFrameTap(PByteArray pb, std::int32_t Size, const SampleFormatTag& Format);
  // Reads the stream format into fWidth, fHeight, fFourCC and sizes fBitmap; the failure of
  // GetStreamInfo when the format cannot be read (nothing changes then).
  HRESULT ReadStreamFormat();
  // Whether a frame captured in `format` is one of the current stream (a source that does not
  // say its format counts as current).
  bool isCurrentFormat(const SampleFormatTag& format) const;
  static void releaseCapture(std::unique_ptr<TVideoSample>& sample);
  // Releases the captures stopped while a dialog was open, once no dialog is open any more.
  void releaseRetiredSamples();
  // Runs one of the current capture object's modal dialogs; false when the capture was
  // stopped or replaced while the dialog was open.
  bool runCaptureDialog(const std::function<void(TVideoSample&)>& dialog);
  // Marks the newest slot as read by this thread until the returned guard goes; when a slot is
  // already marked (inside a frame message) that one stays and is used.
  class SlotReader;
  // Unless the newest frame is already unpacked, decodes the slot being read (the newest, or
  // the frame message's own) unless fBitmap already shows that frame.
  void EnsureUnpacked();
  void MarkUnknown(std::int32_t Count);

  std::unique_ptr<TVideoSample> VideoSample;
  // Captures stopped while one of their modal dialogs was open: their streaming has ended, and
  // they are released when the dialog's call returns, since that call still runs on them.
  std::vector<std::unique_ptr<TVideoSample>> retiredSamples_;
  int dialogDepth_ = 0;
  bool fVideoRunning = false;
  bool fBusy = false;
  // Increased by both threads: an atomic read-modify-write loses no increment; nothing else
  // is ordered by it.
  std::atomic<std::int32_t> fSkipCnt{0};
  // Written by the streaming thread (reset by VideoStart); relaxed: plain counters.
  std::atomic<std::int32_t> fFrameCnt{0};
  std::atomic<DWORD> f30FrameTick{0};
  // One 64-bit value written whole and read whole (lock-free on this platform).
  std::atomic<double> fFPS{0.0};
  std::int32_t fWidth = 0;
  std::int32_t fHeight = 0;
  DWORD fFourCC = 0;
  std::unique_ptr<TBitmap> fBitmap;
  TCanvas* fDisplayCanvas = nullptr;
  // Slot buffers and sizes: written by the streaming thread only into a slot that is neither
  // the newest nor marked in fUiSlot, and published by the sequentially consistent store of
  // fImagePtrIndex; the user-interface thread reads only a slot it marked after seeing it
  // published. Released on the user-interface thread after the capture has stopped.
  std::array<std::unique_ptr<BYTE[]>, 3> fImagePtr;
  std::array<std::int32_t, 3> fImagePtrSize{};
  // The frame number and the captured format each slot holds (the format tag carries the
  // frame's capture time and the length of the frame's data in the slot), published with the
  // slot.
  std::array<std::uint64_t, 3> slotSequence_{};
  std::array<SampleFormatTag, 3> slotFormat_{};
  // The newest slot. Sequentially consistent, with fUiSlot: the streaming thread stores this
  // and then loads fUiSlot; the user-interface thread stores fUiSlot and then loads this.
  std::atomic<std::int32_t> fImagePtrIndex{0};
  HWND fMessageHWND = nullptr;
  UINT fMsgNewFrame = 0;
  TNewVideoFrameEvent fOnNewFrame;
  TNotifyEvent fOnDeviceListChanged;
  // The frame tap. The user-interface thread owns it in frameTapOwner_ and publishes it in
  // frameTap_; the streaming thread counts itself into frameTapCallers_ before it loads
  // frameTap_ and out after the call. Sequentially consistent: SetFrameTap stores the new
  // pointer and then loads the count, the streaming thread increases the count and then loads
  // the pointer, so once the count reads 0 after the store no call can still use the old tap.
  std::unique_ptr<TVideoFrameTap> frameTapOwner_;
  std::atomic<TVideoFrameTap*> frameTap_{nullptr};
  std::atomic<std::int32_t> frameTapCallers_{0};
  // Streaming thread only: the capture order of the frames the tap saw.
  std::uint64_t tapSequence_ = 0;
  // The message window's registration for capture devices' WM_DEVICECHANGE.
  HDEVNOTIFY fDeviceNotify = nullptr;
  std::unique_ptr<TApplicationEvents> AppEvent;
  // Written by the idle handler, read by the frame callback: one 32-bit value; relaxed is
  // enough because it orders nothing else.
  std::atomic<DWORD> IdleEventTick{0};
  TYUVTables tables_{};
  std::unique_ptr<TJPEGImage> JPG;
  std::unique_ptr<TMemoryStream> MemStream;
  // Written by both threads. Release/acquire, so that a reader that sees false also sees the
  // slot published before it.
  std::atomic<bool> fImageUnpacked{false};

  // The slot the user-interface thread reads, or -1; see the class comment.
  std::atomic<std::int32_t> fUiSlot{-1};
  int uiSlotDepth_ = 0;
  // Written by the streaming thread only: the number of the last copied frame. Read by
  // VideoStart once no capture runs; relaxed, a plain counter.
  std::atomic<std::uint64_t> nextSequence_{0};
  // The number of the last frame copied before the latest start: frames up to it are earlier
  // captures'. User-interface thread.
  std::uint64_t startSequence_ = 0;
  // The frame fBitmap shows (0 for none, or when the next request must decode anew).
  std::uint64_t bitmapSequence_ = 0;
  std::uint64_t decodeCount_ = 0;
  // The last frame dropped for its format, so it is counted once however often it is asked for.
  std::uint64_t droppedSequence_ = 0;
  bool frameDecoded_ = false;
  std::int64_t frameCaptureTime_ = 0;
  TCaptureFailure fLastFailure;
};
