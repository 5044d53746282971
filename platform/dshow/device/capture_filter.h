// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// CaptureFilter: the DirectShow source filter that wraps any DeviceSource.
#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/dshow/device/device_source.h"
#include "platform/dshow/graph/base_filter.h"
#include "platform/dshow/graph/media_sample.h"
#include "platform/dshow/pages/control_changes.h"

class CaptureFilter;

// The capture pin: output, category PIN_CATEGORY_CAPTURE, with the stream configuration and
// the pin's property pages. The streaming thread delivers through deliver().
class CapturePin : public BasePin,
                   public IAMStreamConfig,
                   public IKsPropertySet,
                   public ISpecifyPropertyPages {
 public:
  explicit CapturePin(CaptureFilter* filter);

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    return BasePin::QueryInterface(riid, ppv);
  }
  ULONG AddRef() override { return BasePin::AddRef(); }
  ULONG Release() override { return BasePin::Release(); }

  // IAMStreamConfig: the filter's.
  HRESULT SetFormat(AM_MEDIA_TYPE* pmt) override;
  HRESULT GetFormat(AM_MEDIA_TYPE** ppmt) override;
  HRESULT GetNumberOfCapabilities(int* count, int* size) override;
  HRESULT GetStreamCaps(int index, AM_MEDIA_TYPE** ppmt, BYTE* caps) override;

  // IKsPropertySet: AMPROPSETID_Pin, AMPROPERTY_PIN_CATEGORY only.
  HRESULT Set(REFGUID set, DWORD id, void* instance, DWORD cbInstance, void* data,
              DWORD cbData) override;
  HRESULT Get(REFGUID set, DWORD id, void* instance, DWORD cbInstance, void* data, DWORD cbData,
              DWORD* returned) override;
  HRESULT QuerySupported(REFGUID set, DWORD id, DWORD* support) override;

  HRESULT GetPages(CAUUID* pages) override;

  // Streaming thread: hands a sample to the connected input pin.
  void deliver(IMediaSample* sample) {
    if (memInput_) memInput_->Receive(sample);
  }

 protected:
  HRESULT checkMediaType(const AM_MEDIA_TYPE& mt) const override;
  std::vector<AM_MEDIA_TYPE*> proposedTypes() const override;
  HRESULT completeConnect() override;
  void breakConnect() override { memInput_ = nullptr; }
  bool queryPinInterface(REFIID riid, void** ppv) override;

 private:
  CaptureFilter* owner_;
  IMemInputPin* memInput_ = nullptr;  // the peer's, alive while the peer is connected
};

// The source filter of one opened device. Answers IAMStreamConfig always, and
// IAMVideoProcAmp, IKsPropertySet, ISpecifyPropertyPages, IAMVfwCaptureDialogs and
// IControlChangeNotify only when its device supports them.
//
// Threads: every member runs on the user-interface thread except the streaming thread's loop,
// which runs while the filter is Running. Stop and Pause end that thread and return only after
// it has left the device, the downstream filters and every callback; while they wait they hold
// a ScopedSendBlock, so a callback that sends a message to the user-interface thread is
// released instead of deadlocking.
//
// A run that fails posts EC_ERRORABORT with the device's own result code (from startStreaming
// or from the failed frame's FrameResult); a device that goes away posts EC_DEVICE_LOST. Run
// returns once the streaming thread's startStreaming has returned, with its failure: a device
// that cannot start (busy, in another format) makes the graph's Run fail, and so the start.
class CaptureFilter : public BaseFilter<>,
                      public IAMStreamConfig,
                      public IAMVideoProcAmp,
                      public IKsPropertySet,
                      public ISpecifyPropertyPages,
                      public IAMVfwCaptureDialogs,
                      public IControlChangeNotify {
 public:
  explicit CaptureFilter(std::unique_ptr<DeviceSource> source);
  ~CaptureFilter() override;

  HRESULT QueryInterface(REFIID riid, void** ppv) override {
    return BaseFilter::QueryInterface(riid, ppv);
  }
  ULONG AddRef() override { return BaseFilter::AddRef(); }
  ULONG Release() override { return BaseFilter::Release(); }

  // IAMStreamConfig
  HRESULT SetFormat(AM_MEDIA_TYPE* pmt) override;
  HRESULT GetFormat(AM_MEDIA_TYPE** ppmt) override;
  HRESULT GetNumberOfCapabilities(int* count, int* size) override;
  HRESULT GetStreamCaps(int index, AM_MEDIA_TYPE** ppmt, BYTE* caps) override;

  // IAMVideoProcAmp
  HRESULT GetRange(LONG property, LONG* min, LONG* max, LONG* steppingDelta, LONG* defaultValue,
                   LONG* capsFlags) override;
  HRESULT Set(LONG property, LONG value, LONG flags) override;
  HRESULT Get(LONG property, LONG* value, LONG* flags) override;

  // IKsPropertySet: the device's own sets.
  HRESULT Set(REFGUID set, DWORD id, void* instance, DWORD cbInstance, void* data,
              DWORD cbData) override;
  HRESULT Get(REFGUID set, DWORD id, void* instance, DWORD cbInstance, void* data, DWORD cbData,
              DWORD* returned) override;
  HRESULT QuerySupported(REFGUID set, DWORD id, DWORD* support) override;

  HRESULT GetPages(CAUUID* pages) override;

  HRESULT HasDialog(int dialog) override;
  HRESULT ShowDialog(int dialog, HWND parent) override;

  // IControlChangeNotify: the device's, when it watches its controls.
  HRESULT Advise(std::function<void(DWORD id)> changed, DWORD* cookie) override;
  HRESULT Unadvise(DWORD cookie) override;

  int pinCount() const override { return 1; }
  BasePin* pin(int index) override { return index == 0 ? &pin_ : nullptr; }

  DeviceSource& source() { return *source_; }

 protected:
  void onStop() override;
  HRESULT onPause(FILTER_STATE from) override;
  HRESULT onRun(FILTER_STATE from) override;
  bool queryInterfaceExtra(REFIID riid, void** ppv) override;

 private:
  friend class CapturePin;

  void stopStreaming();
  void streamLoop();
  MediaSample* freeSample();

  std::unique_ptr<DeviceSource> source_;
  CapturePin pin_;
  std::thread thread_;
  // Set by the user-interface thread to end the loop; release/acquire so the loop sees it
  // together with the source's interrupt.
  std::atomic<bool> stopRequested_{false};
  // The run's startStreaming result, told by the streaming thread to onRun, which waits for it.
  std::mutex startMutex_;
  std::condition_variable startTold_;
  std::optional<HRESULT> startResult_;  // guarded by startMutex_
  // Reused across frames; replaced only while the thread is not running.
  std::vector<ComPtr<MediaSample>> samples_;
};

// Fills a CAUUID from a list of page classes (CoTaskMemAlloc'd array).
HRESULT fillPages(const std::vector<CLSID>& pages, CAUUID* out);
