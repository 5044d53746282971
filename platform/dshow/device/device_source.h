// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The seam between the graph runtime and capture devices: DeviceSource, DeviceEntry and
// DeviceProvider. The virtual camera and the V4L2 source implement it; the generic capture
// filter (capture_filter.h) wraps any DeviceSource as a DirectShow source filter.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dshow/dshow_types.h"
#include "platform/dshow/video_format.h"

// What waitFrame produced.
enum class FrameStatus {
  kFrame,        // a frame was written into the buffer
  kInterrupted,  // interrupt() was called (the filter is stopping): nothing written
  kDeviceLost,   // the device went away; streaming ends
  kError,        // streaming failed for another reason; streaming ends
};

struct FrameResult {
  FrameStatus status = FrameStatus::kInterrupted;
  // Valid bytes written at the start of the buffer.
  std::size_t length = 0;
  // The size the sample reports through IMediaSample::GetSize, when it is not the buffer's:
  // -1 means the buffer's size. Only a fault of the virtual camera sets it (empty or wrongly
  // sized samples); it is never larger than the buffer.
  long reportedSize = -1;
  // kDeviceLost and kError: the cause, as a result code and in the device's words, naming the
  // device and the call ("USB Camera (/dev/video0): VIDIOC_DQBUF: Input/output error"). The
  // capture filter posts `error` with EC_ERRORABORT. S_OK and empty for the other statuses.
  HRESULT error = S_OK;
  std::string message{};
  // kFrame: when the frame was captured, in microseconds of the monotonic clock (see
  // monotonicMicroseconds); 0 when the source cannot say, and the capture filter then stamps
  // the frame with the time it received it.
  std::int64_t captureTime = 0;
};

// Now, in microseconds of the monotonic clock: CLOCK_MONOTONIC, which std::chrono::steady_clock
// reads and V4L2 stamps its buffers with (V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC).
inline std::int64_t monotonicMicroseconds() {
  return std::chrono::duration_cast<std::chrono::microseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Range of one video processing amplifier property, as IAMVideoProcAmp::GetRange gives it.
struct ProcAmpRange {
  LONG min = 0;
  LONG max = 0;
  LONG step = 1;
  LONG defaultValue = 0;
  LONG capsFlags = 0;  // VideoProcAmp_Flags_Auto and/or VideoProcAmp_Flags_Manual
};

// One opened capture device.
//
// Ownership: the capture filter owns its DeviceSource (std::unique_ptr) for the filter's life.
// Threads: everything is called on the user-interface thread, except
//   - startStreaming, waitFrame and stopStreaming, which the filter's streaming thread calls, in
//     that order, once per run; and
//   - interrupt, which the user-interface thread calls while the streaming thread may be inside
//     waitFrame.
// The filter never calls setFormat while streaming. The amplifier and property members may be
// called while the streaming thread runs: a source whose frames depend on them synchronises
// itself.
class DeviceSource {
 public:
  virtual ~DeviceSource() = default;

  // Capabilities, in the device's own order. capability() may fail for one index (the error is
  // handed to the caller of IAMStreamConfig::GetStreamCaps).
  virtual int capabilityCount() const = 0;
  virtual HRESULT capability(int index, VideoCapability* out) const = 0;

  // The format the next run delivers.
  virtual VideoFormat currentFormat() const = 0;
  // Takes one of the capabilities' formats (with an interval in its range). Called only while
  // not streaming.
  virtual HRESULT setFormat(const VideoFormat& format) = 0;

  // Streaming thread. startStreaming prepares the device for currentFormat(); a failure ends
  // the run before the first frame.
  virtual HRESULT startStreaming() = 0;
  // Whether the filter's Run waits for startStreaming and fails with its failure, so that the
  // start of the capture fails, rather than posting it only as EC_ERRORABORT: for a source
  // whose start is bounded and can tell that the device will not deliver the chosen format (a
  // shared camera another program runs in another mode).
  virtual bool startFailsRun() const { return false; }
  // Streaming thread. Blocks until the next frame is written into `buffer` (`capacity` bytes,
  // at least currentFormat().imageSize), or until interrupt().
  virtual FrameResult waitFrame(BYTE* buffer, std::size_t capacity) = 0;
  // Streaming thread, once at the end of every run: after its last waitFrame, and also when
  // startStreaming failed or anything in the run raised. Must be safe whatever state the run
  // got to.
  virtual void stopStreaming() = 0;
  // Any thread: makes a waitFrame in progress, or the next one, return kInterrupted. The flag
  // stays set until the next startStreaming.
  virtual void interrupt() = 0;

  // Video processing amplifier (IAMVideoProcAmp). Unsupported properties answer
  // E_PROP_ID_UNSUPPORTED.
  virtual bool hasVideoProcAmp() const { return false; }
  virtual HRESULT procAmpRange(LONG /*property*/, ProcAmpRange* /*out*/) const {
    return E_PROP_ID_UNSUPPORTED;
  }
  virtual HRESULT getProcAmp(LONG /*property*/, LONG* /*value*/, LONG* /*flags*/) const {
    return E_PROP_ID_UNSUPPORTED;
  }
  virtual HRESULT setProcAmp(LONG /*property*/, LONG /*value*/, LONG /*flags*/) {
    return E_PROP_ID_UNSUPPORTED;
  }

  // The device's own kernel-streaming property sets (IKsPropertySet on the filter).
  virtual bool hasKsProperties() const { return false; }
  virtual HRESULT getKsProperty(REFGUID /*set*/, DWORD /*id*/, void* /*data*/, DWORD /*size*/,
                                DWORD* /*returned*/) const {
    return E_PROP_SET_UNSUPPORTED;
  }
  virtual HRESULT setKsProperty(REFGUID /*set*/, DWORD /*id*/, const void* /*data*/,
                                DWORD /*size*/) {
    return E_PROP_SET_UNSUPPORTED;
  }
  virtual HRESULT queryKsProperty(REFGUID /*set*/, DWORD /*id*/, DWORD* /*support*/) const {
    return E_PROP_SET_UNSUPPORTED;
  }

  // Controls changed elsewhere (IControlChangeNotify on the filter, which answers it when
  // watchesControls() is true): `changed` runs on the user-interface thread with the id of a
  // control another program or the device itself changed, until unadviseControlChanges with
  // the cookie. User-interface thread.
  virtual bool watchesControls() const { return false; }
  virtual HRESULT adviseControlChanges(std::function<void(DWORD id)> /*changed*/,
                                       DWORD* /*cookie*/) {
    return E_NOTIMPL;
  }
  virtual HRESULT unadviseControlChanges(DWORD /*cookie*/) { return E_NOTIMPL; }

  // Property page classes (registered with CoRegisterClass) of the filter and of its capture
  // pin; empty for none, and then the filter or pin does not answer ISpecifyPropertyPages.
  virtual std::vector<CLSID> filterPropertyPages() const { return {}; }
  virtual std::vector<CLSID> pinPropertyPages() const { return {}; }

  // Video-for-Windows dialogs (VfwCaptureDialog_Source, ...). `dialogObject` is the filter, for
  // a dialog that shows the filter's property pages.
  virtual bool hasVfwDialogs() const { return false; }
  virtual HRESULT hasVfwDialog(int /*dialog*/) const { return S_FALSE; }
  virtual HRESULT showVfwDialog(int /*dialog*/, HWND /*parent*/, IUnknown* /*dialogObject*/) {
    return E_NOTIMPL;
  }
};

// The V4L2 node a listed device shows, and how it reaches it.
struct DeviceNode {
  std::string path;  // "/dev/video0"; empty for a device of no V4L2 node
  // Through a media server that holds the node itself (PipeWire), rather than directly.
  bool shared = false;
};

// One listed device: what the system device enumerator's moniker reads and binds.
// Thread-bound to the user-interface thread.
class DeviceEntry {
 public:
  virtual ~DeviceEntry() = default;
  // The property bag's "FriendlyName"; a failure code when the device has none.
  virtual HRESULT friendlyName(std::u16string* name) const = 0;
  // Opens the device; the capture filter that BindToObject creates takes `source`.
  virtual HRESULT open(std::unique_ptr<DeviceSource>* source) const = 0;
  // The V4L2 node behind the device: a direct entry and a shared one of the same node are one
  // camera, listed once (device_merge.h).
  virtual DeviceNode node() const { return {}; }
};

// What tells that a provider's list may have changed: a descriptor that becomes readable
// (an inotify or udev monitor descriptor) and the reading of what it says.
//
// Threads: made on the user-interface thread by DeviceProvider::watch, then used and released
// on the device monitor's thread only.
class DeviceWatch {
 public:
  virtual ~DeviceWatch() = default;
  // Pollable for reading while events wait.
  virtual int descriptor() const = 0;
  // Reads every waiting event; true when one of them may have changed the list (or events
  // were lost).
  virtual bool readEvents() = 0;
  // The descriptor reported an error (a netlink socket's overrun): makes the watch usable
  // again, perhaps with another descriptor, and returns true, events having been lost; false
  // when the watch cannot go on.
  virtual bool recover() { return false; }
};

// One listing of a provider: the devices present, and why there is none although cameras may be
// there (the desktop's camera portal refused access to them), in words for the user without a
// final full stop; the cause is empty when no such cause is known.
struct DeviceListing {
  std::vector<std::shared_ptr<const DeviceEntry>> devices;
  std::string emptyCause;
};

// A family of devices (V4L2 nodes, virtual cameras). Thread-bound to the user-interface
// thread. Each call lists the devices present now, in a stable order.
class DeviceProvider {
 public:
  virtual ~DeviceProvider() = default;
  virtual std::vector<std::shared_ptr<const DeviceEntry>> listDevices() = 0;
  // The devices with the cause of an empty list, from one and the same listing; the devices
  // alone (no cause) unless the provider can say one.
  virtual DeviceListing listing() { return {listDevices(), {}}; }
  // How the list's changes show, for the device monitor (device_monitor.h); null when they
  // show no way but notifyDeviceListChanged, or never. Called when the monitor starts.
  virtual std::unique_ptr<DeviceWatch> watch() { return nullptr; }
};

// Says that a provider's list changed (a test plugging a virtual camera in or out). Any thread.
// The device monitor, while it runs, tells the registered windows, as for a change its watches
// see; otherwise nothing happens.
void notifyDeviceListChanged();

// Where a provider's devices go in the enumerator's list: real devices before virtual ones;
// providers of the same rank in the order of registration.
enum class DeviceProviderRank { kReal = 0, kVirtual = 1 };

// Adds a provider to the system device enumerator for the rest of the process (the V4L2
// source and the virtual camera do this once). User-interface thread.
void registerDeviceProvider(std::shared_ptr<DeviceProvider> provider, DeviceProviderRank rank);

// Every device of every registered provider, in enumeration order, a camera that both a
// direct and a shared entry show listed once (mergeSharedDevices, device_merge.h).
std::vector<std::shared_ptr<const DeviceEntry>> listCaptureDevices();

// Replaces every provider of one rank for the length of a scope (tests: a fake kernel's V4L2
// provider, or no real devices at all). Scopes nest.
class ScopedDeviceProviders {
 public:
  ScopedDeviceProviders(DeviceProviderRank rank,
                        std::vector<std::shared_ptr<DeviceProvider>> providers);
  ~ScopedDeviceProviders();
  ScopedDeviceProviders(const ScopedDeviceProviders&) = delete;
  ScopedDeviceProviders& operator=(const ScopedDeviceProviders&) = delete;

 private:
  DeviceProviderRank rank_;
  std::vector<std::shared_ptr<DeviceProvider>> previous_;
};
