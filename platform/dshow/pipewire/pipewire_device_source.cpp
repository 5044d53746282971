// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// A PipeWire node streamed through a pw_stream linked to it.
#include "platform/dshow/pipewire/pipewire_device_source.h"

#include <spa/param/video/format-utils.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>
#include <utility>

#include "platform/dshow/pages/video_format_page.h"

namespace {

constexpr HRESULT kNotConnected = kHresultDeviceNotConnected;

}  // namespace

HRESULT PipeWireDeviceSource::Open(const PipeWireNodeInfo& node,
                                   std::unique_ptr<PipeWireDeviceSource>* out, std::string* error) {
  std::unique_ptr<PipeWireDeviceSource> s(new PipeWireDeviceSource());
  s->node_ = node;
  // Connecting and reading the formats and controls share one deadline: a stuck daemon holds
  // the opening about a second in all.
  const PipeWireDeadline deadline = pipeWireDeadline();
  std::string why;
  s->session_ = PipeWireSession::connect(&why, nullptr, deadline);
  if (!s->session_) {
    if (error) *error = node.description + ": " + why;
    return kNotConnected;
  }
  if (!s->session_->nodePresent(node.id)) {
    if (error) *error = node.description + ": the PipeWire node is gone";
    return kNotConnected;
  }
  s->modes_ = s->session_->nodeModes(node.id, deadline);
  if (s->modes_.empty()) {
    if (error) *error = node.description + ": the PipeWire node offers no format Tarnelo reads";
    return VFW_E_NO_ACCEPTABLE_TYPES;
  }
  orderModes(&s->modes_);
  s->readControls(deadline);
  s->watch_ = std::make_unique<PipeWirePropsWatch>(*s->session_, node.id, s->nodeControls_);
  s->session_->onNodesChanged([p = s.get()] { p->wake(); });
  *out = std::move(s);
  return S_OK;
}

PipeWireDeviceSource::~PipeWireDeviceSource() {
  stopStreaming();
  watch_.reset();
  if (session_) session_->onNodesChanged(nullptr);
}

void PipeWireDeviceSource::readControls(PipeWireDeadline deadline) {
  for (const auto& param : session_->nodeParams(node_.id, SPA_PARAM_PropInfo, deadline)) {
    auto control = controlOfPropInfo(reinterpret_cast<const spa_pod*>(param.data()));
    if (!control || findControl(control->control.id)) continue;
    nodeControls_.push_back(*control);
    controls_.push_back(control->control);
  }
}

const PipeWireControl* PipeWireDeviceSource::findControl(std::uint32_t id) const {
  const auto it = std::find_if(nodeControls_.begin(), nodeControls_.end(),
                               [id](const PipeWireControl& c) { return c.control.id == id; });
  return it != nodeControls_.end() ? &*it : nullptr;
}

HRESULT PipeWireDeviceSource::readControl(std::uint32_t id, std::int32_t* value) const {
  const PipeWireControl* control = findControl(id);
  if (!control) return E_PROP_ID_UNSUPPORTED;
  if (!session_->nodePresent(node_.id)) return kNotConnected;
  for (const auto& param : session_->nodeParams(node_.id, SPA_PARAM_Props)) {
    if (auto v = valueInProps(reinterpret_cast<const spa_pod*>(param.data()), *control)) {
      *value = *v;
      return S_OK;
    }
  }
  // A node that does not publish the value: the one its description gives now.
  DeviceControl now;
  if (FAILED(describeControl(id, &now))) return E_FAIL;
  *value = now.defaultValue;
  return S_OK;
}

HRESULT PipeWireDeviceSource::writeControl(std::uint32_t id, std::int32_t value) {
  const PipeWireControl* control = findControl(id);
  if (!control) return E_PROP_ID_UNSUPPORTED;
  if (!session_->nodePresent(node_.id)) return kNotConnected;
  std::uint8_t buffer[256];
  spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
  const spa_pod* param = buildPropsParam(&b, *control, value);
  watch_->setting(id, control->flag ? value != 0 : value);
  return session_->setNodeParam(node_.id, SPA_PARAM_Props, param) ? S_OK : kNotConnected;
}

HRESULT PipeWireDeviceSource::describeControl(std::uint32_t id, DeviceControl* now) const {
  for (const auto& param : session_->nodeParams(node_.id, SPA_PARAM_PropInfo)) {
    const auto control = controlOfPropInfo(reinterpret_cast<const spa_pod*>(param.data()));
    if (control && control->control.id == id) {
      *now = control->control;
      return S_OK;
    }
  }
  return E_FAIL;
}

std::vector<CLSID> PipeWireDeviceSource::filterPropertyPages() const {
  if (controls_.empty()) return {};
  return {CLSID_TarneloV4l2ControlsPage};
}

std::vector<CLSID> PipeWireDeviceSource::pinPropertyPages() const {
  return {CLSID_VideoFormatPage};
}

HRESULT PipeWireDeviceSource::capability(int index, VideoCapability* out) const {
  if (!out) return E_POINTER;
  if (index < 0 || index >= capabilityCount()) return E_INVALIDARG;
  *out = modes_[std::size_t(index)].capability;
  return S_OK;
}

HRESULT PipeWireDeviceSource::setFormat(const VideoFormat& format) {
  for (std::size_t i = 0; i < modes_.size(); ++i) {
    const VideoCapability& cap = modes_[i].capability;
    if (!cap.format.sameFrames(format)) continue;
    if (format.frameInterval != 0 && format.frameInterval != cap.format.frameInterval) continue;
    current_ = int(i);
    return S_OK;
  }
  return VFW_E_INVALIDMEDIATYPE;
}

HRESULT PipeWireDeviceSource::startStreaming() {
  interrupted_.store(false);
  {
    std::lock_guard lock(frameMutex_);
    fresh_ = false;
    streamError_.clear();
  }
  static const pw_stream_events events = [] {
    pw_stream_events e{};
    e.version = PW_VERSION_STREAM_EVENTS;
    e.state_changed = onStateChanged;
    e.process = onProcess;
    e.remove_buffer = onRemoveBuffer;
    return e;
  }();
  // Waiting for the stream's node and for the link share one deadline.
  const PipeWireDeadline deadline = pipeWireDeadline();
  pw_thread_loop* loop = session_->loop();
  pw_thread_loop_lock(loop);
  held_ = nullptr;
  stream_ = pw_stream_new(session_->core(), "tarnelo",
                          pw_properties_new(PW_KEY_MEDIA_TYPE, "Video", PW_KEY_MEDIA_CATEGORY,
                                            "Capture", PW_KEY_MEDIA_ROLE, "Camera", nullptr));
  int res = -ENOMEM;
  if (stream_) {
    pw_stream_add_listener(stream_, &streamListener_, &events, this);
    std::uint8_t buffer[1024];
    spa_pod_builder b = SPA_POD_BUILDER_INIT(buffer, sizeof(buffer));
    const spa_pod* params[] = {buildFormatParam(&b, modes_[current_])};
    res = pw_stream_connect(stream_, PW_DIRECTION_INPUT, PW_ID_ANY, PW_STREAM_FLAG_MAP_BUFFERS,
                            params, 1);
  }
  pw_thread_loop_unlock(loop);
  if (res < 0) return E_FAIL;

  // The link needs the stream's own node, which exists once the daemon has made it.
  std::uint32_t own = PW_ID_ANY;
  while (own == PW_ID_ANY && std::chrono::steady_clock::now() < deadline) {
    session_->roundTrip(deadline);
    pw_thread_loop_lock(loop);
    own = pw_stream_get_node_id(stream_);
    pw_thread_loop_unlock(loop);
  }
  if (own == PW_ID_ANY) return kNotConnected;
  const std::uint32_t port = session_->outputPort(node_.id);
  pw_thread_loop_lock(loop);
  const std::string output = std::to_string(node_.id), input = std::to_string(own);
  pw_properties* props = pw_properties_new("link.output.node", output.c_str(), "link.input.node",
                                           input.c_str(), PW_KEY_OBJECT_LINGER, "false", nullptr);
  // The camera's output port by name, so that a port another program is linked to already
  // is linked once more (see PipeWireSession::addPort).
  if (port != PW_ID_ANY) pw_properties_setf(props, "link.output.port", "%u", port);
  link_ = static_cast<pw_proxy*>(pw_core_create_object(
      session_->core(), "link-factory", PW_TYPE_INTERFACE_Link, PW_VERSION_LINK, &props->dict, 0));
  pw_properties_free(props);
  pw_thread_loop_unlock(loop);
  if (!link_ || !session_->roundTrip(deadline)) return kNotConnected;
  return S_OK;
}

FrameResult PipeWireDeviceSource::waitFrame(BYTE* buffer, std::size_t capacity) {
  FrameResult r;
  if (capacity < currentFormat().imageSize) {
    r.status = FrameStatus::kError;
    r.error = E_INVALIDARG;
    r.message = node_.description + ": the sample buffer is too small";
    return r;
  }
  pw_thread_loop* loop = session_->loop();
  std::unique_lock lock(frameMutex_);
  for (;;) {
    if (interrupted_.load()) return r;
    if (fresh_) {
      fresh_ = false;
      lock.unlock();
      // The newest buffer is copied straight into the sample, under the loop's lock: until it is
      // queued back the stream neither reuses nor unmaps it.
      pw_thread_loop_lock(loop);
      pw_buffer* held = std::exchange(held_, nullptr);
      std::size_t length = 0;
      if (held) {
        length = copyFrame(*held, buffer, capacity);
        pw_stream_queue_buffer(stream_, held);
      }
      const std::int64_t time = heldTime_;
      pw_thread_loop_unlock(loop);
      lock.lock();
      if (length > 0) {
        r.status = FrameStatus::kFrame;
        r.length = length;
        r.captureTime = time;
        return r;
      }
      continue;  // no picture in it (an empty or short chunk): wait for the next
    }
    if (!streamError_.empty()) return lost(streamError_);
    lock.unlock();
    const bool present = session_->nodePresent(node_.id);
    lock.lock();
    if (!present) return lost("the PipeWire node went away");
    if (!fresh_ && !interrupted_.load()) frameReady_.wait_for(lock, std::chrono::milliseconds(200));
  }
}

std::size_t PipeWireDeviceSource::copyFrame(const pw_buffer& held, BYTE* sample,
                                            std::size_t capacity) const {
  const spa_data& d = held.buffer->datas[0];
  if (!d.data || !d.chunk) return 0;
  const std::size_t offset = std::min<std::size_t>(d.chunk->offset, d.maxsize);
  const std::size_t used = std::min<std::size_t>(d.chunk->size, d.maxsize - offset);
  const std::size_t stride = d.chunk->stride > 0 ? std::size_t(d.chunk->stride) : 0;
  return copyPipeWireFrame(modes_[current_], static_cast<const BYTE*>(d.data) + offset, used,
                           stride, sample, capacity);
}

FrameResult PipeWireDeviceSource::lost(const std::string& why) const {
  FrameResult r;
  r.status = FrameStatus::kDeviceLost;
  r.error = kNotConnected;
  r.message = node_.description + " (PipeWire node " + std::to_string(node_.id) + "): " + why;
  return r;
}

void PipeWireDeviceSource::stopStreaming() {
  if (!session_) return;
  pw_thread_loop* loop = session_->loop();
  pw_thread_loop_lock(loop);
  if (link_) pw_proxy_destroy(link_);
  link_ = nullptr;
  held_ = nullptr;  // the stream's own buffer, freed with it
  if (stream_) {
    spa_hook_remove(&streamListener_);
    pw_stream_destroy(stream_);
  }
  stream_ = nullptr;
  pw_thread_loop_unlock(loop);
}

void PipeWireDeviceSource::interrupt() {
  interrupted_.store(true);
  wake();
}

void PipeWireDeviceSource::wake() {
  std::lock_guard lock(frameMutex_);
  frameReady_.notify_all();
}

void PipeWireDeviceSource::onProcess(void* data) {
  auto* s = static_cast<PipeWireDeviceSource*>(data);
  // Only the newest buffer is kept for waitFrame (one slot): an older one it has not taken goes
  // back to the stream uncopied.
  pw_buffer* newest = nullptr;
  while (pw_buffer* b = pw_stream_dequeue_buffer(s->stream_)) {
    if (newest) pw_stream_queue_buffer(s->stream_, newest);
    newest = b;
  }
  if (!newest) return;
  if (s->held_) pw_stream_queue_buffer(s->stream_, s->held_);
  s->held_ = newest;
  s->heldTime_ = monotonicMicroseconds();
  std::lock_guard lock(s->frameMutex_);
  s->fresh_ = true;
  s->frameReady_.notify_all();
}

void PipeWireDeviceSource::onRemoveBuffer(void* data, pw_buffer* buffer) {
  auto* s = static_cast<PipeWireDeviceSource*>(data);
  if (s->held_ == buffer) s->held_ = nullptr;
}

void PipeWireDeviceSource::onStateChanged(void* data, pw_stream_state, pw_stream_state state,
                                          const char* error) {
  auto* s = static_cast<PipeWireDeviceSource*>(data);
  if (state != PW_STREAM_STATE_ERROR) return;
  std::lock_guard lock(s->frameMutex_);
  s->streamError_ = error ? error : "the PipeWire stream failed";
  s->frameReady_.notify_all();
}
