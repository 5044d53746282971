// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// PipeWireDeviceSource: a PipeWire Video/Source node as a DeviceSource.
#pragma once

#include <pipewire/pipewire.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/dshow/device/control_device_source.h"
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
// Threads: as DeviceSource says. The session's loop thread runs the stream's and the link's
// callbacks: each frame's buffer is kept there as `held_` (the newest only; an older one not
// taken goes back to the stream, a corrupted one at once), the negotiated format as
// `negotiated_`, and an error of the stream or the link in `streamError_`; waitFrame, told
// through `frameMutex_`, copies the held buffer once, straight into the sample, under the
// loop's lock, then queues it back. The stream and the link are made and destroyed by the
// streaming thread under the loop's lock. The controls are read and set on the user-interface
// thread; the reads of one request (a value, a whole controls page) share one bounded wait.
//
// Waits: the opening (connecting, the formats, the controls, the format another program runs
// the node in) ends within kPipeWireWait of its start, and so does startStreaming (the stream's
// node, the link, the negotiated format). The first frame is awaited by waitFrame, on the
// streaming thread, at most kPipeWireFirstFrameWait.
// How long a run waits for its first frame before it fails: a node linked and in the right
// format that sends nothing.
inline constexpr std::chrono::seconds kPipeWireFirstFrameWait{4};

class PipeWireDeviceSource final : public ControlDeviceSource, private DeviceControlAccess {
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
  // A start that finds the camera in another format than asked fails the capture's start.
  bool startFailsRun() const override { return true; }
  FrameResult waitFrame(BYTE* buffer, std::size_t capacity) override;
  void stopStreaming() override;
  void interrupt() override;

  // The capture format page.
  std::vector<CLSID> pinPropertyPages() const override;

  // The PipeWire format of the current format.
  spa_video_format pipeWireFormat() const { return modes_[current_].format; }

  // Frames the node sent that the source dropped as unusable (flagged corrupted, as a USB
  // camera's frames with lost packets are), since the last startStreaming.
  int droppedFrames() const { return dropped_.load(std::memory_order_relaxed); }
  // The cause of the last failed setFormat, startStreaming or run, in words, naming the camera.
  std::string lastError() const;

 private:
  PipeWireDeviceSource() = default;
  void listControls(PipeWireDeadline deadline);
  const PipeWireControl* findControl(std::uint32_t id) const;
  // DeviceControlAccess: the node's Props and PropInfo, read afresh. Each read, of one control
  // or of a batch (a whole controls page), waits for the daemon within one kPipeWireWait.
  HRESULT readControl(std::uint32_t id, std::int32_t* value) const override;
  HRESULT writeControl(std::uint32_t id, std::int32_t value) override;
  HRESULT describeControl(std::uint32_t id, DeviceControl* now) const override;
  void readControls(std::vector<ControlReading>* readings) const override;
  static void onProcess(void* data);
  static void onRemoveBuffer(void* data, pw_buffer* buffer);
  // Copies the frame of a buffer into the sample as the current mode wants it; 0 when it holds
  // no picture. Loop's lock held.
  std::size_t copyFrame(const pw_buffer& held, BYTE* sample, std::size_t capacity);
  static void onStateChanged(void* data, pw_stream_state old, pw_stream_state state,
                             const char* error);
  static void onParamChanged(void* data, std::uint32_t id, const spa_pod* param);
  static void onLinkInfo(void* data, const pw_link_info* info);
  static void onLinkError(void* data, int seq, int res, const char* message);
  // Loop thread: the stream or its link failed.
  void failStream(const std::string& why);
  // The link made, waits for the negotiated format and compares it with the current mode.
  HRESULT checkNegotiated(std::uint32_t own, PipeWireDeadline deadline);
  // The format another program streams the node in; nothing when none does.
  std::optional<PipeWireFormat> runningFormat(PipeWireDeadline deadline = pipeWireDeadline());
  HRESULT failed(HRESULT hr, const std::string& why);
  void wake();
  FrameResult lost(const std::string& why) const;
  FrameResult error(const std::string& why);

  PipeWireNodeInfo node_;
  std::unique_ptr<PipeWireSession> session_;
  std::vector<PipeWireMode> modes_;
  int current_ = 0;
  // The node's controls as it described them when opened (in its order), and the same as
  // the sets read them.
  std::vector<PipeWireControl> nodeControls_;
  std::vector<DeviceControl> controls_;
  // Tells the values another program sets. Made with the session, destroyed before it.
  std::unique_ptr<PipeWirePropsWatch> watch_;

  // Streaming thread (made and destroyed under the loop's lock).
  pw_stream* stream_ = nullptr;
  spa_hook streamListener_{};
  pw_proxy* link_ = nullptr;
  spa_hook linkListener_{};
  spa_hook linkProxyListener_{};
  // Guarded by the loop's lock: the format the stream was given.
  std::optional<PipeWireFormat> negotiated_;
  // Streaming thread: where planes sent in blocks of their own are gathered; when the run
  // started, and whether a frame came since.
  std::vector<BYTE> scratch_;
  std::chrono::steady_clock::time_point started_{};
  bool framed_ = false;
  std::atomic<int> dropped_{0};
  mutable std::mutex errorMutex_;
  std::string lastError_;  // guarded by errorMutex_
  // Guarded by the loop's lock: the newest buffer dequeued and not yet copied (null when none),
  // and when it came.
  pw_buffer* held_ = nullptr;
  std::int64_t heldTime_ = 0;

  std::mutex frameMutex_;
  std::condition_variable frameReady_;
  // Guarded by frameMutex_: whether a buffer came that waitFrame has not taken yet, and why
  // the stream or its link failed (empty while they did not).
  bool fresh_ = false;
  std::string streamError_;
  std::atomic<bool> interrupted_{false};
};
