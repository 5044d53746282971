// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// A PipeWire node streamed through a pw_stream linked to it.
#include "platform/dshow/pipewire/pipewire_device_source.h"

#include <spa/param/video/format-utils.h>
#include <spa/utils/result.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <string>
#include <utility>

#include "platform/dshow/pages/video_format_page.h"

namespace {

constexpr HRESULT kNotConnected = kHresultDeviceNotConnected;

bool corrupted(const pw_buffer& b) {
  for (std::uint32_t i = 0; i < b.buffer->n_datas; ++i) {
    const spa_chunk* chunk = b.buffer->datas[i].chunk;
    if (chunk && (chunk->flags & SPA_CHUNK_FLAG_CORRUPTED)) return true;
  }
  return false;
}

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
  // A camera another program streams (the busy fallback's case) gives frames only in the mode
  // it runs in: that mode comes first, and a run starts in it.
  if (const auto running = s->runningFormat(deadline)) {
    const auto it = std::find_if(s->modes_.begin(), s->modes_.end(),
                                 [&](const PipeWireMode& m) { return sameFrames(*running, m); });
    if (it != s->modes_.end()) std::rotate(s->modes_.begin(), it, it + 1);
  }
  s->listControls(deadline);
  s->watch_ = std::make_unique<PipeWirePropsWatch>(*s->session_, node.id, s->nodeControls_);
  // The node's properties as a V4L2 camera's controls: the amplifier, the sets and the page.
  s->useControls(*s, s->controls_, s->watch_.get());
  s->session_->onNodesChanged([p = s.get()] { p->wake(); });
  *out = std::move(s);
  return S_OK;
}

PipeWireDeviceSource::~PipeWireDeviceSource() {
  stopStreaming();
  watch_.reset();
  if (session_) session_->onNodesChanged(nullptr);
}

void PipeWireDeviceSource::listControls(PipeWireDeadline deadline) {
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
  std::vector<ControlReading> one(1);
  one[0].id = id;
  readControls(&one);
  if (SUCCEEDED(one[0].read)) *value = one[0].value;
  return one[0].read;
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
  std::vector<ControlReading> one(1);
  one[0].id = id;
  one[0].wantValue = false;
  readControls(&one);
  if (SUCCEEDED(one[0].described)) *now = std::move(one[0].now);
  return one[0].described;
}

void PipeWireDeviceSource::readControls(std::vector<ControlReading>* readings) const {
  // The values and descriptions of every control asked for come from one Props and one
  // PropInfo read, and both waits share one deadline: a slow daemon holds a whole controls page
  // one kPipeWireWait at most, not one per control.
  const PipeWireDeadline deadline = pipeWireDeadline();
  const bool present = session_->nodePresent(node_.id);
  const bool values = std::any_of(readings->begin(), readings->end(),
                                  [](const ControlReading& r) { return r.wantValue; });
  std::vector<std::vector<std::uint8_t>> props, infos;
  if (present && values) props = session_->nodeParams(node_.id, SPA_PARAM_Props, deadline);
  if (present) infos = session_->nodeParams(node_.id, SPA_PARAM_PropInfo, deadline);
  for (ControlReading& r : *readings) {
    const PipeWireControl* control = findControl(r.id);
    if (!control || !present) {
      r.described = r.read = control ? kNotConnected : E_PROP_ID_UNSUPPORTED;
      continue;
    }
    r.described = r.read = E_FAIL;
    for (const auto& param : infos) {
      auto now = controlOfPropInfo(reinterpret_cast<const spa_pod*>(param.data()));
      if (now && now->control.id == r.id) {
        r.now = std::move(now->control);
        r.described = S_OK;
        break;
      }
    }
    if (!r.wantValue) continue;
    for (const auto& param : props) {
      if (auto v = valueInProps(reinterpret_cast<const spa_pod*>(param.data()), *control)) {
        r.value = *v;
        r.read = S_OK;
        break;
      }
    }
    // A node that does not publish the value: the one its description gives now.
    if (FAILED(r.read) && SUCCEEDED(r.described)) {
      r.value = r.now.defaultValue;
      r.read = S_OK;
    }
  }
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

std::optional<PipeWireFormat> PipeWireDeviceSource::runningFormat(PipeWireDeadline deadline) {
  if (!session_->linkedElsewhere(node_.id)) return std::nullopt;
  const auto pod = session_->linkedFormat(node_.id, PW_ID_ANY, deadline);
  if (pod.empty()) return std::nullopt;
  return formatOfParam(reinterpret_cast<const spa_pod*>(pod.data()));
}

HRESULT PipeWireDeviceSource::setFormat(const VideoFormat& format) {
  for (std::size_t i = 0; i < modes_.size(); ++i) {
    const VideoCapability& cap = modes_[i].capability;
    if (!cap.format.sameFrames(format)) continue;
    if (format.frameInterval != 0 && format.frameInterval != cap.format.frameInterval) continue;
    // While another program streams the camera its frames come in its mode only: another one
    // is refused here, and the mode chosen before stays.
    if (const auto running = runningFormat(); running && !sameFrames(*running, modes_[i]))
      return failed(VFW_E_INVALIDMEDIATYPE,
                    "the camera is in use by another program at " + describeFormat(*running));
    current_ = int(i);
    return S_OK;
  }
  return VFW_E_INVALIDMEDIATYPE;
}

HRESULT PipeWireDeviceSource::failed(HRESULT hr, const std::string& why) {
  std::lock_guard lock(errorMutex_);
  lastError_ = node_.description + " (PipeWire node " + std::to_string(node_.id) + "): " + why;
  return hr;
}

std::string PipeWireDeviceSource::lastError() const {
  std::lock_guard lock(errorMutex_);
  return lastError_;
}

HRESULT PipeWireDeviceSource::startStreaming() {
  interrupted_.store(false);
  dropped_.store(0, std::memory_order_relaxed);
  framed_ = false;
  {
    std::lock_guard lock(frameMutex_);
    fresh_ = false;
    streamError_.clear();
  }
  static const pw_stream_events events = [] {
    pw_stream_events e{};
    e.version = PW_VERSION_STREAM_EVENTS;
    e.state_changed = onStateChanged;
    e.param_changed = onParamChanged;
    e.process = onProcess;
    e.remove_buffer = onRemoveBuffer;
    return e;
  }();
  // Waiting for the stream's node, for the link and for the format share one deadline.
  const PipeWireDeadline deadline = pipeWireDeadline();
  pw_thread_loop* loop = session_->loop();
  pw_thread_loop_lock(loop);
  held_ = nullptr;
  negotiated_.reset();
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
  if (res < 0) return failed(E_FAIL, "cannot make a PipeWire stream");

  // The link needs the stream's own node, which exists once the daemon has made it. A round
  // trip that fails (the deadline passed, the connection broke) ends the wait at once.
  std::uint32_t own = PW_ID_ANY;
  while (own == PW_ID_ANY && session_->roundTrip(deadline)) {
    pw_thread_loop_lock(loop);
    own = pw_stream_get_node_id(stream_);
    pw_thread_loop_unlock(loop);
  }
  if (own == PW_ID_ANY) return failed(kNotConnected, "the PipeWire stream got no node");
  const std::uint32_t port = session_->outputPort(node_.id);
  static const pw_link_events linkEvents = [] {
    pw_link_events e{};
    e.version = PW_VERSION_LINK_EVENTS;
    e.info = onLinkInfo;
    return e;
  }();
  static const pw_proxy_events proxyEvents = [] {
    pw_proxy_events e{};
    e.version = PW_VERSION_PROXY_EVENTS;
    e.error = onLinkError;
    return e;
  }();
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
  // The link's errors come as core errors carrying its id, which libpipewire hands to its
  // proxy, and as the link's own state.
  if (link_) {
    pw_proxy_add_listener(link_, &linkProxyListener_, &proxyEvents, this);
    pw_link_add_listener(reinterpret_cast<pw_link*>(link_), &linkListener_, &linkEvents, this);
  }
  pw_thread_loop_unlock(loop);
  if (!link_) return failed(kNotConnected, "cannot link to the PipeWire node");
  const HRESULT hr = checkNegotiated(own, deadline);
  started_ = std::chrono::steady_clock::now();
  return hr;
}

HRESULT PipeWireDeviceSource::checkNegotiated(std::uint32_t own, PipeWireDeadline deadline) {
  std::optional<PipeWireFormat> format;
  std::string error;
  const bool told = session_->waitUntil(deadline, [&] {
    format = negotiated_;
    std::lock_guard lock(frameMutex_);
    error = streamError_;
    return format || !error.empty();
  });
  // Another program's link from the node: the camera runs in that program's mode.
  const bool busy = session_->linkedElsewhere(node_.id, own);
  if (!error.empty())
    return busy ? failed(HRESULT_DEVICE_BUSY,
                         "the camera is in use by another program (" + error + ")")
                : failed(VFW_E_CANNOT_CONNECT, error);
  if (!told) {
    if (session_->broken() || !session_->nodePresent(node_.id))
      return failed(kNotConnected, "the PipeWire node went away");
    return failed(busy ? HRESULT_DEVICE_BUSY : VFW_E_CANNOT_CONNECT,
                  busy ? "the camera is in use by another program and gave no format"
                       : "the PipeWire node gave no format");
  }
  const PipeWireMode& mode = modes_[current_];
  if (sameFrames(*format, mode)) return S_OK;
  // Frames of another format would be copied as the wrong picture, or never: the run fails.
  if (busy)
    return failed(HRESULT_DEVICE_BUSY,
                  "the camera is in use by another program at " + describeFormat(*format));
  return failed(VFW_E_TYPE_NOT_ACCEPTED,
                "the PipeWire node sends " + describeFormat(*format) + ", not the chosen format");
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
  const auto firstFrameBy = started_ + kPipeWireFirstFrameWait;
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
        framed_ = true;
        r.status = FrameStatus::kFrame;
        r.length = length;
        r.captureTime = time;
        return r;
      }
      continue;  // no picture in it (an empty or short chunk): wait for the next
    }
    if (!streamError_.empty()) {
      const std::string why = streamError_;
      lock.unlock();
      // A node that went away takes its link with it: that is the camera lost, not an error.
      session_->roundTrip(std::chrono::steady_clock::now() + std::chrono::milliseconds(200));
      if (!session_->nodePresent(node_.id)) return lost("the PipeWire node went away");
      return error(why);
    }
    lock.unlock();
    const bool present = session_->nodePresent(node_.id);
    lock.lock();
    if (!present) return lost("the PipeWire node went away");
    if (!framed_ && std::chrono::steady_clock::now() >= firstFrameBy) {
      lock.unlock();
      return error("no frame came within " + std::to_string(kPipeWireFirstFrameWait.count()) +
                   " s");
    }
    if (!fresh_ && !interrupted_.load() && streamError_.empty())
      frameReady_.wait_for(lock, std::chrono::milliseconds(200));
  }
}

std::size_t PipeWireDeviceSource::copyFrame(const pw_buffer& held, BYTE* sample,
                                            std::size_t capacity) {
  // At most three blocks count (a planar format's planes); no allocation per frame.
  std::array<PipeWireBlock, 3> blocks{};
  const std::size_t count = std::min<std::size_t>(held.buffer->n_datas, blocks.size());
  for (std::size_t i = 0; i < count; ++i) {
    const spa_data& d = held.buffer->datas[i];
    if (!d.data || !d.chunk) return 0;
    const std::size_t offset = std::min<std::size_t>(d.chunk->offset, d.maxsize);
    const std::size_t used = std::min<std::size_t>(d.chunk->size, d.maxsize - offset);
    const std::size_t stride = d.chunk->stride > 0 ? std::size_t(d.chunk->stride) : 0;
    blocks[i] = {static_cast<const BYTE*>(d.data) + offset, used, stride};
  }
  return copyPipeWirePlanes(modes_[current_], blocks.data(), count, sample, capacity, &scratch_);
}

FrameResult PipeWireDeviceSource::lost(const std::string& why) const {
  FrameResult r;
  r.status = FrameStatus::kDeviceLost;
  r.error = kNotConnected;
  r.message = node_.description + " (PipeWire node " + std::to_string(node_.id) + "): " + why;
  return r;
}

FrameResult PipeWireDeviceSource::error(const std::string& why) {
  FrameResult r;
  r.status = FrameStatus::kError;
  r.error = failed(VFW_E_RUNTIME_ERROR, why);
  r.message = lastError();
  return r;
}

void PipeWireDeviceSource::stopStreaming() {
  if (!session_) return;
  pw_thread_loop* loop = session_->loop();
  pw_thread_loop_lock(loop);
  const bool linked = link_ != nullptr;
  if (link_) {
    spa_hook_remove(&linkListener_);
    spa_hook_remove(&linkProxyListener_);
    pw_proxy_destroy(link_);
  }
  link_ = nullptr;
  held_ = nullptr;  // the stream's own buffer, freed with it
  if (stream_) {
    spa_hook_remove(&streamListener_);
    pw_stream_destroy(stream_);
  }
  stream_ = nullptr;
  pw_thread_loop_unlock(loop);
  // Once the daemon has removed the link, the registry no longer counts it as another
  // program's (setFormat asks).
  if (linked) session_->roundTrip();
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
    // A frame flagged corrupted (a USB camera's lost packets) goes back at once, counted.
    if (corrupted(*b)) {
      s->dropped_.fetch_add(1, std::memory_order_relaxed);
      pw_stream_queue_buffer(s->stream_, b);
      continue;
    }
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
  s->failStream(std::string("the PipeWire stream failed: ") + (error ? error : "no cause given"));
}

void PipeWireDeviceSource::onParamChanged(void* data, std::uint32_t id, const spa_pod* param) {
  auto* s = static_cast<PipeWireDeviceSource*>(data);
  if (id != SPA_PARAM_Format) return;
  s->negotiated_ = param ? formatOfParam(param) : std::nullopt;
  // A format the stream cannot read at all counts as told, as a format of another kind.
  if (param && !s->negotiated_) s->negotiated_ = PipeWireFormat{0, SPA_VIDEO_FORMAT_UNKNOWN, 0, 0};
  pw_thread_loop_signal(s->session_->loop(), false);
}

void PipeWireDeviceSource::onLinkInfo(void* data, const pw_link_info* info) {
  auto* s = static_cast<PipeWireDeviceSource*>(data);
  if (info && info->state == PW_LINK_STATE_ERROR)
    s->failStream(std::string("the link to the PipeWire node failed: ") +
                  (info->error ? info->error : "no cause given"));
}

void PipeWireDeviceSource::onLinkError(void* data, int, int res, const char* message) {
  auto* s = static_cast<PipeWireDeviceSource*>(data);
  s->failStream(std::string("the link to the PipeWire node failed: ") +
                (message && *message ? message : spa_strerror(res)));
}

void PipeWireDeviceSource::failStream(const std::string& why) {
  {
    std::lock_guard lock(frameMutex_);
    if (streamError_.empty()) streamError_ = why;
    frameReady_.notify_all();
  }
  pw_thread_loop_signal(session_->loop(), false);
}
