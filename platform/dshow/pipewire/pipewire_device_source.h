// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// PipeWireDeviceSource: a PipeWire Video/Source node as a DeviceSource.
#pragma once

#include <pipewire/pipewire.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/dshow/device/control_proc_amp.h"
#include "platform/dshow/device/control_sets.h"
#include "platform/dshow/device/device_source.h"
#include "platform/dshow/pipewire/pipewire_controls.h"
#include "platform/dshow/pipewire/pipewire_formats.h"
#include "platform/dshow/pipewire/pipewire_props_watch.h"
#include "platform/dshow/pipewire/pipewire_session.h"

// One opened PipeWire camera: its formats, its controls (the node's properties, through
// IAMVideoProcAmp, IKsPropertySet and the controls page, as a V4L2 camera's, with the values
// other programs set told through PipeWirePropsWatch), and a run of a pw_stream linked to the
// node at a time. The stream is not linked by a session manager: the source asks the daemon's
// link factory for the link itself, so it works with or without one.
//
// Threads: as DeviceSource says. The session's loop thread runs the stream's callbacks: each
// frame's buffer is kept there as `held_` (the newest only; an older one not taken goes back to
// the stream), and waitFrame, told through `frameMutex_`, copies it once, straight into the
// sample, under the loop's lock, then queues it back. The stream and the link are made and
// destroyed by the streaming thread under the loop's lock. The controls are read and set on the
// user-interface thread, each through a bounded round trip.
//
// Waits: the opening (connecting, the formats, the controls) ends within kPipeWireWait of its
// start, and so does startStreaming (the stream's node, the link).
class PipeWireDeviceSource final : public DeviceSource, private DeviceControlAccess {
 public:
  // Connects to the daemon and reads the node's formats. On failure returns its code and says
  // in *error what failed, naming the camera.
  static HRESULT Open(const PipeWireNodeInfo& node, std::unique_ptr<PipeWireDeviceSource>* out,
                      std::string* error);
  ~PipeWireDeviceSource() override;

  int capabilityCount() const override { return int(modes_.size()); }
  HRESULT capability(int index, VideoCapability* out) const override;
  VideoFormat currentFormat() const override { return modes_[current_].capability.format; }
  HRESULT setFormat(const VideoFormat& format) override;

  HRESULT startStreaming() override;
  FrameResult waitFrame(BYTE* buffer, std::size_t capacity) override;
  void stopStreaming() override;
  void interrupt() override;

  // The amplifier over the node's properties, mapped as a V4L2 camera's controls are.
  bool hasVideoProcAmp() const override { return procAmp_.any(); }
  HRESULT procAmpRange(LONG property, ProcAmpRange* out) const override {
    return procAmp_.range(property, out);
  }
  HRESULT getProcAmp(LONG property, LONG* value, LONG* flags) const override {
    return procAmp_.get(property, value, flags);
  }
  HRESULT setProcAmp(LONG property, LONG value, LONG flags) override {
    return procAmp_.set(property, value, flags);
  }

  bool hasKsProperties() const override { return !controls_.empty(); }
  HRESULT getKsProperty(REFGUID set, DWORD id, void* data, DWORD size,
                        DWORD* returned) const override {
    return sets_.get(set, id, data, size, returned);
  }
  HRESULT setKsProperty(REFGUID set, DWORD id, const void* data, DWORD size) override {
    return sets_.set(set, id, data, size);
  }
  HRESULT queryKsProperty(REFGUID set, DWORD id, DWORD* support) const override {
    return sets_.query(set, id, support);
  }

  // Values another program sets are told through the node's Props (PipeWirePropsWatch).
  bool watchesControls() const override { return !controls_.empty(); }
  HRESULT adviseControlChanges(std::function<void(DWORD id)> changed, DWORD* cookie) override {
    return watch_->advise(std::move(changed), cookie);
  }
  HRESULT unadviseControlChanges(DWORD cookie) override { return watch_->unadvise(cookie); }

  // The controls page when the node has controls (none otherwise, as for a V4L2 camera
  // without any), and the capture format page.
  std::vector<CLSID> filterPropertyPages() const override;
  std::vector<CLSID> pinPropertyPages() const override;

  // The PipeWire format of the current format.
  spa_video_format pipeWireFormat() const { return modes_[current_].format; }

 private:
  PipeWireDeviceSource() = default;
  void readControls(PipeWireDeadline deadline);
  const PipeWireControl* findControl(std::uint32_t id) const;
  // DeviceControlAccess: the node's Props and PropInfo, read afresh.
  HRESULT readControl(std::uint32_t id, std::int32_t* value) const override;
  HRESULT writeControl(std::uint32_t id, std::int32_t value) override;
  HRESULT describeControl(std::uint32_t id, DeviceControl* now) const override;
  static void onProcess(void* data);
  static void onRemoveBuffer(void* data, pw_buffer* buffer);
  // Copies the frame of a buffer into the sample as the current mode wants it; 0 when it holds
  // no picture. Loop's lock held.
  std::size_t copyFrame(const pw_buffer& held, BYTE* sample, std::size_t capacity) const;
  static void onStateChanged(void* data, pw_stream_state old, pw_stream_state state,
                             const char* error);
  void wake();
  FrameResult lost(const std::string& why) const;

  PipeWireNodeInfo node_;
  std::unique_ptr<PipeWireSession> session_;
  std::vector<PipeWireMode> modes_;
  int current_ = 0;
  // The node's controls as it described them when opened (in its order), and the same as
  // the sets read them.
  std::vector<PipeWireControl> nodeControls_;
  std::vector<DeviceControl> controls_;
  DeviceControlSets sets_{*this, controls_};
  ControlProcAmp procAmp_{*this, controls_};
  // Made with the session, destroyed before it.
  std::unique_ptr<PipeWirePropsWatch> watch_;

  // Streaming thread (made and destroyed under the loop's lock).
  pw_stream* stream_ = nullptr;
  spa_hook streamListener_{};
  pw_proxy* link_ = nullptr;
  // Guarded by the loop's lock: the newest buffer dequeued and not yet copied (null when none),
  // and when it came.
  pw_buffer* held_ = nullptr;
  std::int64_t heldTime_ = 0;

  std::mutex frameMutex_;
  std::condition_variable frameReady_;
  // Guarded by frameMutex_: whether a buffer came that waitFrame has not taken yet, and whether
  // the stream failed.
  bool fresh_ = false;
  std::string streamError_;
  std::atomic<bool> interrupted_{false};
};
