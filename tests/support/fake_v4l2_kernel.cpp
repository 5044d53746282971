// SPDX-License-Identifier: GPL-2.0-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// The fake V4L2 kernel: devices, formats, controls, buffers, frames and unplugging in memory.
#include "tests/support/fake_v4l2_kernel.h"

#include <sys/mman.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace {

// QUERYBUF hands out index times this step as the mmap offset, and mmap() divides by it to get the
// index back: buffer 3 has offset 3145728. It is a token and not a size limit, because each buffer
// has its own vector.
constexpr off_t kBufferOffsetStep = 1 << 20;
// Upper bound that REQBUFS clamps to; asking for 20 buffers yields 8.
constexpr std::uint32_t kMaxBuffers = 8;

// Clearing the whole field first leaves no stale bytes behind a short name and guarantees the
// terminating zero. A name longer than size - 1 is cut: 40 characters in a 32-byte field keep 31.
// size must be at least 1, because size - 1 is unsigned.
void copyName(const std::string& from, std::uint8_t* to, std::size_t size) {
  std::memset(to, 0, size);
  std::memcpy(to, from.data(), std::min(from.size(), size - 1));
}

// Rounds down to a grid that is counted from min and not from zero: with min 16, max 100 and step
// 8, 37 becomes 16 + 21 / 8 * 8 = 32. Steps 0 and 1 skip the division. std::clamp needs min <=
// max.
std::uint32_t align(std::uint32_t v, std::uint32_t min, std::uint32_t max, std::uint32_t step) {
  v = std::clamp(v, min, max);
  if (step > 1) v = min + (v - min) / step * step;
  return v;
}

}  // namespace

// Base for the other control builders, which call it and then overwrite the type and flags. The
// current value starts out equal to the default.
FakeV4l2Control fakeInteger(std::uint32_t id, const std::string& name, std::int32_t min,
                            std::int32_t max, std::int32_t step, std::int32_t def) {
  FakeV4l2Control c;
  c.query.id = id;
  c.query.type = V4L2_CTRL_TYPE_INTEGER;
  copyName(name, c.query.name, sizeof(c.query.name));
  c.query.minimum = min;
  c.query.maximum = max;
  c.query.step = step;
  c.query.default_value = def;
  c.value = def;
  return c;
}

// manual is the id of the control that becomes inactive while this one is nonzero; 0 means there
// is none. addDevice() applies the link at the start and S_CTRL on each later write.
FakeV4l2Control fakeBoolean(std::uint32_t id, const std::string& name, std::int32_t def,
                            std::uint32_t manual) {
  FakeV4l2Control c = fakeInteger(id, name, 0, 1, 1, def);
  c.query.type = V4L2_CTRL_TYPE_BOOLEAN;
  c.manual = manual;
  return c;
}

FakeV4l2Control fakeMenu(std::uint32_t id, const std::string& name,
                         std::vector<std::pair<std::uint32_t, std::string>> items,
                         std::int32_t def) {
  // Menu indices may have gaps, so the maximum is the highest index and not the item count: items
  // 0, 1 and 3 give a maximum of 3, and S_CTRL still refuses 2. An empty list gives 0.
  std::uint32_t last = 0;
  for (const auto& item : items)
    last = std::max(last, item.first);
  FakeV4l2Control c = fakeInteger(id, name, 0, std::int32_t(last), 1, def);
  c.query.type = V4L2_CTRL_TYPE_MENU;
  c.menu = std::move(items);
  return c;
}

// The write-only flag makes G_CTRL answer -EACCES, and S_CTRL logs the write without storing a
// value.
FakeV4l2Control fakeButton(std::uint32_t id, const std::string& name) {
  FakeV4l2Control c = fakeInteger(id, name, 0, 0, 0, 0);
  c.query.type = V4L2_CTRL_TYPE_BUTTON;
  c.query.flags = V4L2_CTRL_FLAG_WRITE_ONLY;
  return c;
}

// Carrying both flags, a class heading is refused by G_CTRL and S_CTRL alike, yet it still turns
// up when controls are enumerated.
FakeV4l2Control fakeClass(std::uint32_t id, const std::string& name) {
  FakeV4l2Control c = fakeInteger(id, name, 0, 0, 0, 0);
  c.query.type = V4L2_CTRL_TYPE_CTRL_CLASS;
  c.query.flags = V4L2_CTRL_FLAG_READ_ONLY | V4L2_CTRL_FLAG_WRITE_ONLY;
  return c;
}

// The order of sizes matters: the first one is the initial size if this format leads the device's
// list, and the fallback when S_FMT asks for a size that is not listed.
FakeV4l2Format fakeFormat(std::uint32_t pixelFormat,
                          std::vector<std::pair<std::uint32_t, std::uint32_t>> sizes) {
  FakeV4l2Format f;
  f.pixelFormat = pixelFormat;
  for (const auto& [w, h] : sizes) {
    FakeV4l2Size s;
    s.width = w;
    s.height = h;
    f.sizes.push_back(s);
  }
  return f;
}

// The device starts in its first format and size, YUYV at 64x48. Automatic gain defaults to 1, so
// addDevice() marks the Gain control inactive from the start.
FakeV4l2DeviceConfig fakeWebcam(const std::string& card) {
  FakeV4l2DeviceConfig c;
  c.card = card;
  c.formats = {fakeFormat(V4L2_PIX_FMT_YUYV, {{64, 48}, {32, 24}}),
               fakeFormat(V4L2_PIX_FMT_MJPEG, {{64, 48}})};
  c.controls = {fakeInteger(V4L2_CID_BRIGHTNESS, "Brightness", 0, 255, 1, 128),
                fakeInteger(V4L2_CID_CONTRAST, "Contrast", 0, 255, 1, 100),
                fakeBoolean(V4L2_CID_AUTOGAIN, "Gain, Automatic", 1, V4L2_CID_GAIN),
                fakeInteger(V4L2_CID_GAIN, "Gain", 0, 255, 1, 100)};
  return c;
}

// Values wrap past 255: with first = 250 and n = 8 the bytes are 250 to 255, then 0 and 1.
std::vector<std::uint8_t> countingBytes(std::size_t n, std::uint8_t first) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i)
    v[i] = std::uint8_t(first + i);
  return v;
}

// State of one device node, shared by all descriptors opened on it and used with mutex_ held. A
// frame is delivered when two queues meet: QBUF appends buffer indices to queued, while frames
// come from pending or from source. DQBUF takes the front index, fills that buffer's memory and
// hands the index back to the caller.
struct FakeV4l2Kernel::Device {
  FakeV4l2DeviceConfig config;
  FakeV4l2DeviceState state;
  bool unplugged = false;
  int dequeueError = 0;   // errno of every DQBUF while a frame is ready
  int streamOnError = 0;  // errno of every STREAMON
  // REQBUFS with a nonzero count sets it; REQBUFS with zero, or closing that descriptor, puts it
  // back to -1.
  int owner = -1;         // the descriptor that owns the buffers
  // Position in this vector is the V4L2 buffer index. The bytes are shared with mapped_, so
  // clearing the vector does not pull memory from under a mapping that still exists.
  std::vector<std::shared_ptr<std::vector<std::uint8_t>>> memory;
  std::vector<std::uint32_t> queued;  // buffer indices, first in first out
  std::vector<FakeV4l2Frame> pending;
  // Asked for a frame only when pending is empty. It is called from DQBUF with mutex_ held, so it
  // must not call back into the kernel's public methods.
  std::function<FakeV4l2Frame(const v4l2_pix_format&, std::uint32_t)> source;
  int periodMs = 2;
  // Starts at the clock's epoch, so the first generated frame is normally due at once rather than
  // after periodMs.
  std::chrono::steady_clock::time_point lastGenerated;

  const FakeV4l2Format* format(std::uint32_t pixelFormat) const {
    for (const auto& f : config.formats)
      if (f.pixelFormat == pixelFormat) return &f;
    return nullptr;
  }
  FakeV4l2Control* control(std::uint32_t id) {
    for (auto& c : config.controls)
      if (c.query.id == id) return &c;
    return nullptr;
  }
  // Shared by DQBUF and poll, so both agree on when a frame is there. Without streaming or a
  // queued buffer nothing is ready, not even a pending frame. Pending frames are ready
  // immediately; source frames only once periodMs has passed since the last generated one.
  bool frameReady() {
    if (!state.streaming || queued.empty()) return false;
    if (!pending.empty()) return true;
    return source &&
           std::chrono::steady_clock::now() - lastGenerated >= std::chrono::milliseconds(periodMs);
  }
};

// One open file number. Device and wake-up descriptors live in the same table, and event
// subscriptions and queues belong to the descriptor, so two openers of a device each get their own
// copy of an event.
struct FakeV4l2Kernel::Descriptor {
  std::string device;  // empty for a wake-up descriptor
  bool woken = false;
  // Control event subscriptions: control id, V4L2_EVENT_SUB_FL_* flags.
  std::map<std::uint32_t, std::uint32_t> subscriptions;
  // Events to dequeue, oldest first; one per control, later changes merged into it as the
  // kernel merges them.
  std::vector<v4l2_event> events;
  // Advances only when a new event is queued; merging into a waiting one keeps that event's
  // number.
  std::uint32_t eventSequence = 0;
};

namespace {

// bytesperline and sizeimage of a format, as drivers report them.
void fillSizes(std::uint32_t padding, v4l2_pix_format* p) {
  // Width, height and pixelformat must be set before this runs, since both results are derived
  // from them.
  const std::uint32_t w = p->width;
  const std::uint32_t h = p->height;
  switch (p->pixelformat) {
    case V4L2_PIX_FMT_YUV420:
    case V4L2_PIX_FMT_YVU420:
      p->bytesperline = w + padding;
      // Each chroma plane has half the luma stride, padding included, and half the rows: 64x48
      // without padding gives 3072 + 2 * 32 * 24 = 4608.
      p->sizeimage = p->bytesperline * h + 2 * (p->bytesperline / 2) * (h / 2);
      break;
    case V4L2_PIX_FMT_NV12:
    case V4L2_PIX_FMT_NV21:
      // The interleaved chroma rows are as long as the luma rows.
      p->bytesperline = w + padding;
      // An odd height rounds the chroma rows up: 5 luma rows need 3 chroma rows, 8 in all.
      p->sizeimage = p->bytesperline * (h + (h + 1) / 2);
      break;
    case V4L2_PIX_FMT_RGB24:
    case V4L2_PIX_FMT_BGR24:
      p->bytesperline = w * 3 + padding;
      p->sizeimage = p->bytesperline * h;
      break;
    case V4L2_PIX_FMT_MJPEG:
    case V4L2_PIX_FMT_JPEG:
      // Compressed data has no fixed row length, so the stride is 0 and sizeimage is just room for
      // a frame: 6144 bytes at 64x48.
      p->bytesperline = 0;
      p->sizeimage = w * h * 2;
      break;
    case V4L2_PIX_FMT_GREY:
      p->bytesperline = w + padding;
      p->sizeimage = p->bytesperline * h;
      break;
    default:
      // Any other format counts as two bytes per pixel, which fits YUYV: 64x48 has a stride of 128
      // and a size of 6144.
      p->bytesperline = w * 2 + padding;
      p->sizeimage = p->bytesperline * h;
  }
}

}  // namespace

FakeV4l2Kernel::FakeV4l2Kernel() = default;
FakeV4l2Kernel::~FakeV4l2Kernel() = default;

// Prepares the state a freshly opened device shows: sorted controls, inactive flags and an initial
// format. A device already registered under the same name is replaced.
void FakeV4l2Kernel::addDevice(const std::string& name, FakeV4l2DeviceConfig config) {
  std::lock_guard lock(mutex_);
  auto dev = std::make_unique<Device>();
  dev->config = std::move(config);
  // QUERYCTRL with the next flag returns the first control whose id is greater than the given one,
  // which finds the nearest only in an ascending list.
  std::stable_sort(
      dev->config.controls.begin(), dev->config.controls.end(),
      [](const FakeV4l2Control& a, const FakeV4l2Control& b) { return a.query.id < b.query.id; });
  // Automatic modes that are on make their manual controls inactive from the start.
  for (const auto& c : dev->config.controls)
    if (c.manual && c.value)
      for (auto& m : dev->config.controls)
        if (m.query.id == c.manual) m.query.flags |= V4L2_CTRL_FLAG_INACTIVE;
  // The first format is the initial one, at its first size or, for a range, at the largest.
  // Without formats state.format is left alone.
  if (!dev->config.formats.empty()) {
    const FakeV4l2Format& f = dev->config.formats.front();
    v4l2_pix_format& p = dev->state.format;
    p.pixelformat = f.pixelFormat;
    if (!f.sizes.empty()) {
      p.width = f.sizes.front().width;
      p.height = f.sizes.front().height;
    } else if (f.sizeRange) {
      p.width = f.sizeRange->max_width;
      p.height = f.sizeRange->max_height;
    }
    p.field = V4L2_FIELD_NONE;
    fillSizes(f.rowPadding, &p);
  }
  devices_[name] = std::move(dev);
}

// Such a name shows up in listDevices(), but open() looks only in devices_ and so answers -ENOENT
// unless a device has the same name.
void FakeV4l2Kernel::addOtherEntry(const std::string& name) {
  std::lock_guard lock(mutex_);
  otherEntries_.push_back(name);
}

// Needs mutex_ held. Returns null for an unknown name; the methods that set up or inspect one
// device use the result unchecked, so they need a name already given to addDevice().
FakeV4l2Kernel::Device* FakeV4l2Kernel::deviceLocked(const std::string& name) const {
  auto it = devices_.find(name);
  return it == devices_.end() ? nullptr : it->second.get();
}

// Frames may be queued before streaming starts. They wait in pending, which STREAMOFF, REQBUFS and
// close() leave untouched, until a stream and a queued buffer meet them.
void FakeV4l2Kernel::queueFrame(const std::string& name, FakeV4l2Frame frame) {
  std::lock_guard lock(mutex_);
  deviceLocked(name)->pending.push_back(std::move(frame));
  changed_.notify_all();
}

// An empty function turns generation off, since frameReady() tests it before looking at the clock.
void FakeV4l2Kernel::setFrameSource(
    const std::string& name,
    std::function<FakeV4l2Frame(const v4l2_pix_format&, std::uint32_t)> source, int periodMs) {
  std::lock_guard lock(mutex_);
  Device* dev = deviceLocked(name);
  dev->source = std::move(source);
  dev->periodMs = periodMs;
  changed_.notify_all();
}

// There is no way back for this device. open, ioctl and mmap then report ENODEV and poll reports
// POLLERR and POLLHUP, while close and munmap still work so that a caller can tidy up.
void FakeV4l2Kernel::unplug(const std::string& name) {
  std::lock_guard lock(mutex_);
  deviceLocked(name)->unplugged = true;
  changed_.notify_all();
}

// The error appears only when DQBUF would have delivered a frame. It consumes neither frame nor
// buffer, so it repeats until this is called again with 0.
void FakeV4l2Kernel::failDequeue(const std::string& name, int error) {
  std::lock_guard lock(mutex_);
  deviceLocked(name)->dequeueError = error;
  changed_.notify_all();
}

// No poll result depends on this value, so waiters need no notification. 0 lets STREAMON succeed
// again.
void FakeV4l2Kernel::failStreamOn(const std::string& name, int error) {
  std::lock_guard lock(mutex_);
  deviceLocked(name)->streamOnError = error;
}

// Changes a control from the device's side, past the checks of S_CTRL. The control must exist, and
// change runs with mutex_ held. Differences are gathered into a single event: altering value and
// maximum together sends the value and range bits at once.
void FakeV4l2Kernel::updateControl(const std::string& name, std::uint32_t id,
                                   const std::function<void(FakeV4l2Control&)>& change) {
  std::lock_guard lock(mutex_);
  FakeV4l2Control* c = deviceLocked(name)->control(id);
  // A copy is needed because change edits the control in place.
  const FakeV4l2Control before = *c;
  change(*c);
  std::uint32_t changes = 0;
  if (c->value != before.value) changes |= V4L2_EVENT_CTRL_CH_VALUE;
  if (c->query.flags != before.query.flags) changes |= V4L2_EVENT_CTRL_CH_FLAGS;
  if (c->query.minimum != before.query.minimum || c->query.maximum != before.query.maximum ||
      c->query.step != before.query.step || c->query.default_value != before.query.default_value)
    changes |= V4L2_EVENT_CTRL_CH_RANGE;
  // -1 leaves out no descriptor: the change came from none of them, so every subscriber hears of
  // it.
  if (changes) sendControlEventLocked(name, *c, changes, -1);
  changed_.notify_all();
}

// Queues a control change on each descriptor of the device that subscribed to that control. except
// is the descriptor that made the change; it is passed over unless it subscribed with the feedback
// flag. Needs mutex_ held.
void FakeV4l2Kernel::sendControlEventLocked(const std::string& device,
                                            const FakeV4l2Control& control, std::uint32_t changes,
                                            int except) {
  for (auto& [fd, d] : descriptors_) {
    if (d.device != device) continue;
    const auto sub = d.subscriptions.find(control.query.id);
    if (sub == d.subscriptions.end()) continue;
    if (fd == except && !(sub->second & V4L2_EVENT_SUB_FL_ALLOW_FEEDBACK)) continue;
    // A waiting event for the same control is updated in place: it keeps its position and
    // sequence, collects change bits and takes the newest values. Writing 10 and then 20 before a
    // DQEVENT leaves one event with value 20.
    auto queued = std::find_if(d.events.begin(), d.events.end(),
                               [&](const v4l2_event& e) { return e.id == control.query.id; });
    if (queued == d.events.end()) {
      d.events.push_back(v4l2_event{});
      queued = d.events.end() - 1;
      queued->type = V4L2_EVENT_CTRL;
      queued->id = control.query.id;
      queued->sequence = d.eventSequence++;
    }
    auto& ctrl = queued->u.ctrl;
    ctrl.changes |= changes;
    ctrl.type = control.query.type;
    ctrl.value = control.value;
    ctrl.flags = control.query.flags;
    ctrl.minimum = control.query.minimum;
    ctrl.maximum = control.query.maximum;
    ctrl.step = control.query.step;
    ctrl.default_value = control.query.default_value;
  }
}

int FakeV4l2Kernel::eventSubscriptions() const {
  std::lock_guard lock(mutex_);
  int count = 0;
  for (const auto& [fd, d] : descriptors_)
    count += int(d.subscriptions.size());
  return count;
}

FakeV4l2DeviceState FakeV4l2Kernel::state(const std::string& name) const {
  std::lock_guard lock(mutex_);
  return deviceLocked(name)->state;
}

// Reads the stored value directly, so write-only controls can be inspected too. -1 stands for an
// unknown id, which looks the same as a control whose value is -1.
std::int32_t FakeV4l2Kernel::controlValue(const std::string& name, std::uint32_t id) const {
  std::lock_guard lock(mutex_);
  for (const auto& c : deviceLocked(name)->config.controls)
    if (c.query.id == id) return c.value;
  return -1;
}

// Wake-up descriptors are counted as well.
int FakeV4l2Kernel::openDescriptors() const {
  std::lock_guard lock(mutex_);
  return int(descriptors_.size());
}

// Counts successful mmap() calls not yet undone by munmap(), including those whose descriptor has
// been closed.
int FakeV4l2Kernel::mappings() const {
  std::lock_guard lock(mutex_);
  return int(mapped_.size());
}

// A running total of poll() calls that had to wait, not the number waiting now. A test can watch
// it rise to learn that another thread has reached its wait.
int FakeV4l2Kernel::blockedPolls() const {
  std::lock_guard lock(mutex_);
  return blockedPolls_;
}

std::vector<std::string> FakeV4l2Kernel::listDevices() {
  std::lock_guard lock(mutex_);
  std::vector<std::string> names = otherEntries_;
  for (const auto& [name, dev] : devices_)
    names.push_back(name);
  // The directory's order is no order: hand the names out reversed.
  std::reverse(names.begin(), names.end());
  return names;
}

// Failures come back as negative errno values and errno is not touched. An unknown path is
// reported before unplugging, and unplugging before the configured openError.
int FakeV4l2Kernel::open(const std::string& path, int) {
  std::lock_guard lock(mutex_);
  const std::string prefix = "/dev/";
  if (path.compare(0, prefix.size(), prefix) != 0) return -ENOENT;
  Device* dev = deviceLocked(path.substr(prefix.size()));
  if (!dev) return -ENOENT;
  if (dev->unplugged) return -ENODEV;
  if (dev->config.openError) return -dev->config.openError;
  // Numbers only count up and are not reused, so a stale descriptor gets -EBADF instead of
  // reaching a newer one.
  const int fd = nextFd_++;
  descriptors_[fd].device = path.substr(prefix.size());
  return fd;
}

// Only closing the owner stops the stream and drops the buffers; another descriptor on the same
// device leaves them alone. Subscriptions and queued events vanish with the table entry.
int FakeV4l2Kernel::close(int fd) {
  std::lock_guard lock(mutex_);
  auto it = descriptors_.find(fd);
  if (it == descriptors_.end()) return -EBADF;
  if (Device* dev = it->second.device.empty() ? nullptr : deviceLocked(it->second.device)) {
    if (dev->owner == fd) {
      // The queue goes with its owner; mapped memory stays until it is unmapped.
      dev->owner = -1;
      dev->state.streaming = false;
      dev->state.buffers = 0;
      dev->memory.clear();
      dev->queued.clear();
    }
  }
  descriptors_.erase(it);
  changed_.notify_all();
  return 0;
}

// Settles the descriptor and the device before dispatching: -EBADF for an unknown number, -ENOTTY
// for a wake-up descriptor, -ENODEV once unplugged.
int FakeV4l2Kernel::ioctl(int fd, unsigned long request, void* arg) {
  std::lock_guard lock(mutex_);
  auto it = descriptors_.find(fd);
  if (it == descriptors_.end()) return -EBADF;
  Device* dev = it->second.device.empty() ? nullptr : deviceLocked(it->second.device);
  if (!dev) return -ENOTTY;
  if (dev->unplugged) return -ENODEV;
  const int r = ioctlLocked(fd, *dev, request, arg);
  // Calls such as QBUF and STREAMON can make a frame ready, so sleeping polls are told to look
  // again.
  changed_.notify_all();
  return r;
}

// Runs with mutex_ held and returns 0 or a negative errno. The request decides which V4L2 struct
// arg must point to; results are written back into it.
int FakeV4l2Kernel::ioctlLocked(int fd, Device& dev, unsigned long request, void* arg) {
  const FakeV4l2DeviceConfig& cfg = dev.config;
  FakeV4l2DeviceState& st = dev.state;
  // Another descriptor owns the buffers: the calls that need them are refused, as vb2 does.
  const bool otherOwner = dev.owner >= 0 && dev.owner != fd;
  switch (request) {
    case VIDIOC_QUERYCAP: {
      auto* cap = static_cast<v4l2_capability*>(arg);
      *cap = v4l2_capability{};
      copyName("fake", cap->driver, sizeof(cap->driver));
      copyName(cfg.card, cap->card, sizeof(cap->card));
      copyName(cfg.busInfo, cap->bus_info, sizeof(cap->bus_info));
      cap->device_caps = cfg.deviceCaps;
      // The added bit tells callers that the device_caps field is filled in.
      cap->capabilities = cfg.deviceCaps | V4L2_CAP_DEVICE_CAPS;
      return 0;
    }
    case VIDIOC_ENUM_FMT: {
      auto* d = static_cast<v4l2_fmtdesc*>(arg);
      // As in the other enumerations here, callers count index up from 0 until -EINVAL marks the
      // end.
      if (d->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || d->index >= cfg.formats.size()) return -EINVAL;
      d->pixelformat = cfg.formats[d->index].pixelFormat;
      return 0;
    }
    case VIDIOC_ENUM_FRAMESIZES: {
      auto* e = static_cast<v4l2_frmsizeenum*>(arg);
      const FakeV4l2Format* f = dev.format(e->pixel_format);
      // noSizeEnumeration makes a supported format fail at index 0, so the caller has to find
      // sizes by another route, such as TRY_FMT.
      if (!f || f->noSizeEnumeration) return -EINVAL;
      if (f->sizeRange) {
        // A range is a single entry that describes all sizes, so index 1 already ends the
        // enumeration.
        if (e->index != 0) return -EINVAL;
        e->type = f->continuous ? V4L2_FRMSIZE_TYPE_CONTINUOUS : V4L2_FRMSIZE_TYPE_STEPWISE;
        e->stepwise = *f->sizeRange;
        return 0;
      }
      if (e->index >= f->sizes.size()) return -EINVAL;
      e->type = V4L2_FRMSIZE_TYPE_DISCRETE;
      e->discrete = {f->sizes[e->index].width, f->sizes[e->index].height};
      return 0;
    }
    case VIDIOC_ENUM_FRAMEINTERVALS: {
      auto* e = static_cast<v4l2_frmivalenum*>(arg);
      const FakeV4l2Format* f = dev.format(e->pixel_format);
      if (!f) return -EINVAL;
      const FakeV4l2Size* size = nullptr;
      for (const auto& s : f->sizes)
        if (s.width == e->width && s.height == e->height) size = &s;
      // A ranged format need not list the requested size, so a default-built entry supplies the
      // intervals for any width and height.
      static const FakeV4l2Size kRangeDefault;
      if (!size && f->sizeRange) size = &kRangeDefault;
      if (!size) return -EINVAL;
      if (size->intervalRange) {
        if (e->index != 0) return -EINVAL;
        e->type = V4L2_FRMIVAL_TYPE_STEPWISE;
        e->stepwise = *size->intervalRange;
        return 0;
      }
      if (e->index >= size->intervals.size()) return -EINVAL;
      e->type = V4L2_FRMIVAL_TYPE_DISCRETE;
      e->discrete = size->intervals[e->index];
      return 0;
    }
    case VIDIOC_G_FMT: {
      auto* f = static_cast<v4l2_format*>(arg);
      if (f->type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return -EINVAL;
      f->fmt.pix = st.format;
      return 0;
    }
    case VIDIOC_TRY_FMT:
    case VIDIOC_S_FMT: {
      auto* f = static_cast<v4l2_format*>(arg);
      if (f->type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return -EINVAL;
      // Buffers are allocated at the current sizeimage, so the format is frozen while they exist.
      // TRY_FMT changes no state and stays allowed.
      if (request == VIDIOC_S_FMT && (cfg.busy || otherOwner || st.buffers > 0)) return -EBUSY;
      v4l2_pix_format& p = f->fmt.pix;
      const FakeV4l2Format* fmt = dev.format(p.pixelformat);
      // An unsupported pixel format is replaced and not refused, so callers must read back what
      // they got. This relies on the device having at least one format.
      if (!fmt) fmt = &cfg.formats.front();
      p.pixelformat = fmt->pixelFormat;
      if (fmt->sizeRange) {
        const auto& r = *fmt->sizeRange;
        p.width = align(p.width, r.min_width, r.max_width, r.step_width);
        p.height = align(p.height, r.min_height, r.max_height, r.step_height);
      } else {
        // Only an exact match is honoured; otherwise the first size wins, not the nearest. On
        // fakeWebcam(), YUYV at 33x24 becomes 64x48. With ignoresSize the first size is always
        // used.
        const FakeV4l2Size* size = &fmt->sizes.front();
        if (!cfg.ignoresSize)
          for (const auto& s : fmt->sizes)
            if (s.width == p.width && s.height == p.height) size = &s;
        p.width = size->width;
        p.height = size->height;
      }
      p.field = V4L2_FIELD_NONE;
      fillSizes(fmt->rowPadding, &p);
      if (request == VIDIOC_S_FMT) {
        st.format = p;
        // Cleared first so that the interval of the previous size does not linger when the new one
        // lists none.
        st.interval = {0, 0};
        for (const auto& s : fmt->sizes)
          if (s.width == p.width && s.height == p.height && !s.intervals.empty())
            st.interval = s.intervals.front();
      }
      return 0;
    }
    case VIDIOC_G_PARM:
    case VIDIOC_S_PARM: {
      auto* parm = static_cast<v4l2_streamparm*>(arg);
      if (parm->type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return -EINVAL;
      // The interval is stored as given and reported by later calls. It does not pace frames;
      // periodMs does that.
      if (request == VIDIOC_S_PARM) st.interval = parm->parm.capture.timeperframe;
      parm->parm.capture.capability = V4L2_CAP_TIMEPERFRAME;
      parm->parm.capture.timeperframe = st.interval;
      return 0;
    }
    case VIDIOC_REQBUFS: {
      auto* req = static_cast<v4l2_requestbuffers*>(arg);
      if (req->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || req->memory != V4L2_MEMORY_MMAP)
        return -EINVAL;
      if (cfg.busy || otherOwner) return -EBUSY;
      // Callers must unmap before they free or reallocate buffers. Mappings left from a closed
      // owner do not count, because close() has already emptied dev.memory.
      for (const Mapping& m : mapped_)
        for (const auto& memory : dev.memory)
          if (m.memory == memory) return -EBUSY;  // still mapped
      // Keeps the caller's own number, before the clamp below changes it.
      st.requestedBuffers = req->count;
      st.streaming = false;
      dev.queued.clear();
      dev.memory.clear();
      if (req->count == 0) {
        st.buffers = 0;
        dev.owner = -1;
        return 0;
      }
      // The granted count is written back and can differ from the request: 1 becomes 2.
      req->count = std::clamp<std::uint32_t>(req->count, 2, kMaxBuffers);
      for (std::uint32_t i = 0; i < req->count; ++i)
        dev.memory.push_back(std::make_shared<std::vector<std::uint8_t>>(st.format.sizeimage));
      st.buffers = req->count;
      dev.owner = fd;
      return 0;
    }
    case VIDIOC_QUERYBUF:
    case VIDIOC_QBUF: {
      auto* b = static_cast<v4l2_buffer*>(arg);
      if (otherOwner) return -EBUSY;
      // With no buffers allocated, memory is empty and every index is refused.
      if (b->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || b->memory != V4L2_MEMORY_MMAP ||
          b->index >= dev.memory.size())
        return -EINVAL;
      if (request == VIDIOC_QUERYBUF) {
        // mmap() accepts only exactly this length together with this offset.
        b->length = std::uint32_t(dev.memory[b->index]->size());
        b->m.offset = std::uint32_t(b->index * kBufferOffsetStep);
        return 0;
      }
      // A buffer can be queued once until DQBUF or STREAMOFF releases it. Queuing before STREAMON
      // is allowed.
      if (std::find(dev.queued.begin(), dev.queued.end(), b->index) != dev.queued.end())
        return -EINVAL;
      dev.queued.push_back(b->index);
      return 0;
    }
    case VIDIOC_DQBUF: {
      auto* b = static_cast<v4l2_buffer*>(arg);
      if (otherOwner) return -EBUSY;
      if (!st.streaming) return -EINVAL;
      // DQBUF never blocks here; a caller waits in poll() and then tries again.
      if (!dev.frameReady()) return -EAGAIN;
      // Checked after readiness and before anything is taken, so the frame and the buffer both
      // remain queued.
      if (dev.dequeueError) return -dev.dequeueError;
      FakeV4l2Frame frame;
      if (!dev.pending.empty()) {
        frame = std::move(dev.pending.front());
        dev.pending.erase(dev.pending.begin());
      } else {
        // The source receives the number this buffer will carry, because sequence is advanced only
        // at the end.
        frame = dev.source(st.format, st.sequence);
        dev.lastGenerated = std::chrono::steady_clock::now();
      }
      const std::uint32_t index = dev.queued.front();
      dev.queued.erase(dev.queued.begin());
      std::vector<std::uint8_t>& memory = *dev.memory[index];
      // Zeroing first keeps the previous frame's tail from showing behind a shorter one. A frame
      // larger than the buffer is cut to fit.
      std::fill(memory.begin(), memory.end(), 0);
      std::copy_n(frame.bytes.begin(), std::min(frame.bytes.size(), memory.size()), memory.begin());
      *b = v4l2_buffer{};
      b->type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
      b->memory = V4L2_MEMORY_MMAP;
      b->index = index;
      // bytesUsed lets a test report a length that differs from the bytes supplied.
      b->bytesused = frame.bytesUsed ? *frame.bytesUsed : std::uint32_t(frame.bytes.size());
      b->flags = frame.flags | V4L2_BUF_FLAG_DONE;
      b->timestamp = frame.timestamp;
      // The count runs on across stream restarts and new buffer requests.
      b->sequence = st.sequence++;
      return 0;
    }
    case VIDIOC_STREAMON:
      if (otherOwner) return -EBUSY;
      // Buffers must have been requested, but none needs to be queued yet.
      if (dev.memory.empty()) return -EINVAL;
      if (dev.streamOnError) return -dev.streamOnError;
      st.streaming = true;
      ++st.streamOns;
      return 0;
    case VIDIOC_STREAMOFF:
      st.streaming = false;
      // All buffers go back to the caller, who must queue them again before a restarted stream can
      // deliver.
      dev.queued.clear();
      return 0;
    case VIDIOC_QUERYCTRL: {
      auto* q = static_cast<v4l2_queryctrl*>(arg);
      // With the flag set, the call finds the next higher id. Starting from 0 and passing back
      // each returned id with the flag visits all controls until -EINVAL. noNextControl refuses
      // this, so that callers have to probe ids one by one.
      const bool next = q->id & V4L2_CTRL_FLAG_NEXT_CTRL;
      if (next && cfg.noNextControl) return -EINVAL;
      // The flags share the word with the id and must be removed before comparing.
      const std::uint32_t id = q->id & ~(V4L2_CTRL_FLAG_NEXT_CTRL | V4L2_CTRL_FLAG_NEXT_COMPOUND);
      for (const auto& c : cfg.controls) {
        if (next ? c.query.id > id : c.query.id == id) {
          *q = c.query;
          return 0;
        }
      }
      return -EINVAL;
    }
    case VIDIOC_QUERYMENU: {
      auto* m = static_cast<v4l2_querymenu*>(arg);
      FakeV4l2Control* c = dev.control(m->id);
      if (!c) return -EINVAL;
      // A gap in the indices gives -EINVAL, so callers should try every index up to the maximum
      // and skip failures. A control without items fails the same way.
      for (const auto& [index, name] : c->menu) {
        if (index == m->index) {
          copyName(name, m->name, sizeof(m->name));
          return 0;
        }
      }
      return -EINVAL;
    }
    case VIDIOC_G_CTRL: {
      auto* v = static_cast<v4l2_control*>(arg);
      FakeV4l2Control* c = dev.control(v->id);
      if (!c) return -EINVAL;
      if (c->query.flags & V4L2_CTRL_FLAG_WRITE_ONLY) return -EACCES;
      v->value = c->value;
      return 0;
    }
    case VIDIOC_S_CTRL: {
      auto* v = static_cast<v4l2_control*>(arg);
      FakeV4l2Control* c = dev.control(v->id);
      if (!c) return -EINVAL;
      if (c->query.flags & V4L2_CTRL_FLAG_READ_ONLY) return -EACCES;
      // Logged before validation and clamping, so the log holds what the caller asked for,
      // including menu values that are then refused.
      st.controlWrites.emplace_back(v->id, v->value);
      if (c->query.type == V4L2_CTRL_TYPE_BUTTON) return 0;
      if (c->query.type == V4L2_CTRL_TYPE_MENU) {
        const bool valid = std::any_of(c->menu.begin(), c->menu.end(), [&](const auto& item) {
          return item.first == std::uint32_t(v->value);
        });
        if (!valid) return -EINVAL;
      }
      // Out-of-range values are clamped and written back instead of refused: 300 on a 0 to 255
      // control becomes 255. The step is not applied.
      v->value = std::clamp(v->value, c->query.minimum, c->query.maximum);
      const std::string& device = descriptors_[fd].device;
      // Writing the value already held sends no event.
      if (c->value != v->value) {
        c->value = v->value;
        sendControlEventLocked(device, *c, V4L2_EVENT_CTRL_CH_VALUE, fd);
      }
      if (c->manual) {
        // A manual id that the device does not have is simply ignored.
        if (FakeV4l2Control* m = dev.control(c->manual)) {
          // The old flags are kept so that an event goes out only when the inactive bit really
          // flips; moving from one nonzero mode to another sends none.
          const std::uint32_t flags = m->query.flags;
          if (c->value)
            m->query.flags |= V4L2_CTRL_FLAG_INACTIVE;
          else
            m->query.flags &= ~V4L2_CTRL_FLAG_INACTIVE;
          if (m->query.flags != flags)
            sendControlEventLocked(device, *m, V4L2_EVENT_CTRL_CH_FLAGS, fd);
        }
      }
      return 0;
    }
    case VIDIOC_SUBSCRIBE_EVENT: {
      const auto* sub = static_cast<const v4l2_event_subscription*>(arg);
      FakeV4l2Control* c = dev.control(sub->id);
      if (sub->type != V4L2_EVENT_CTRL || !c) return -EINVAL;
      Descriptor& d = descriptors_[fd];
      // Subscribing again to the same control replaces its flags instead of adding a second entry.
      d.subscriptions[sub->id] = sub->flags;
      if (sub->flags & V4L2_EVENT_SUB_FL_SEND_INITIAL) {
        // A write-only control has no readable value, so its initial event announces only the
        // flags.
        const std::uint32_t changes =
            V4L2_EVENT_CTRL_CH_FLAGS |
            (c->query.flags & V4L2_CTRL_FLAG_WRITE_ONLY ? 0 : V4L2_EVENT_CTRL_CH_VALUE);
        sendControlEventLocked(d.device, *c, changes, -1);
      }
      return 0;
    }
    case VIDIOC_UNSUBSCRIBE_EVENT: {
      const auto* sub = static_cast<const v4l2_event_subscription*>(arg);
      Descriptor& d = descriptors_[fd];
      if (sub->type == V4L2_EVENT_ALL) {
        d.subscriptions.clear();
        d.events.clear();
        return 0;
      }
      if (sub->type != V4L2_EVENT_CTRL) return -EINVAL;
      d.subscriptions.erase(sub->id);
      // Waiting events go with the subscription, so none for this control arrives afterwards.
      std::erase_if(d.events, [&](const v4l2_event& e) { return e.id == sub->id; });
      return 0;
    }
    case VIDIOC_DQEVENT: {
      Descriptor& d = descriptors_[fd];
      if (d.events.empty()) return -ENOENT;
      auto* event = static_cast<v4l2_event*>(arg);
      *event = d.events.front();
      d.events.erase(d.events.begin());
      // Counts what is left after this event: with three queued, the first call reports 2.
      event->pending = std::uint32_t(d.events.size());
      return 0;
    }
    default:
      return -ENOTTY;
  }
}

// Returns a pointer straight into the buffer's bytes, so the caller sees what DQBUF writes.
// Failure returns null, not MAP_FAILED.
void* FakeV4l2Kernel::mmap(std::size_t length, int, int flags, int fd, off_t offset, int* error) {
  std::lock_guard lock(mutex_);
  auto fail = [&](int e) -> void* {
    // The error is stored as a negative errno, like the return values of the other calls; error
    // may be null.
    if (error) *error = -e;
    return nullptr;
  };
  auto it = descriptors_.find(fd);
  if (it == descriptors_.end()) return fail(EBADF);
  Device* dev = deviceLocked(it->second.device);
  if (!dev) return fail(ENODEV);
  if (dev->unplugged) return fail(ENODEV);
  if (!(flags & MAP_SHARED)) return fail(EINVAL);
  const std::size_t index = std::size_t(offset / kBufferOffsetStep);
  // The offset must be a whole multiple of the step and the length must match exactly, so partial
  // mappings are refused.
  if (offset % kBufferOffsetStep != 0 || index >= dev->memory.size() ||
      length != dev->memory[index]->size())
    return fail(EINVAL);
  // The entry shares ownership of the bytes, which keeps the returned pointer valid after the
  // owner closes, until munmap().
  mapped_.push_back({dev->memory[index], length});
  return dev->memory[index]->data();
}

// Address and length must both match one mapping, and each call removes one entry, so a buffer
// mapped twice needs two calls. No descriptor is involved, so this works after close() and
// unplug().
int FakeV4l2Kernel::munmap(void* address, std::size_t length) {
  std::lock_guard lock(mutex_);
  for (auto it = mapped_.begin(); it != mapped_.end(); ++it) {
    if (it->memory->data() == address && it->length == length) {
      mapped_.erase(it);
      return 0;
    }
  }
  return -EINVAL;
}

// Computes what a descriptor could report; poll() then masks it with the request. Needs mutex_
// held.
short FakeV4l2Kernel::pollEventsLocked(int fd, short requested) {
  auto it = descriptors_.find(fd);
  if (it == descriptors_.end()) return POLLNVAL;
  if (it->second.device.empty()) return it->second.woken ? POLLIN : 0;
  Device* dev = deviceLocked(it->second.device);
  if (dev->unplugged) return POLLERR | POLLHUP;
  short events = it->second.events.empty() ? 0 : POLLPRI;
  if (requested & POLLIN) {
    // Waiting for frames on a stopped stream is an error, not an endless wait. A caller asking
    // only for POLLPRI is unaffected and can wait for control events without streaming.
    if (!dev->state.streaming) return short(events | POLLERR);
    if (dev->frameReady()) events |= POLLIN;
  }
  return events;
}

// Returns the number of descriptors with something to report, or 0 on timeout. A timeout of 0
// looks once, and a negative one waits without limit. The lock is released during each wait so
// that other threads can change the state.
int FakeV4l2Kernel::poll(pollfd* fds, nfds_t count, int timeoutMs) {
  std::unique_lock lock(mutex_);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  bool waited = false;
  for (;;) {
    int ready = 0;
    for (nfds_t i = 0; i < count; ++i) {
      // POLLERR, POLLHUP and POLLNVAL pass even when not requested, as in POSIX poll().
      fds[i].revents = short(pollEventsLocked(fds[i].fd, fds[i].events) &
                             (fds[i].events | POLLERR | POLLHUP | POLLNVAL));
      if (fds[i].revents) ++ready;
    }
    if (ready || timeoutMs == 0) return ready;
    if (timeoutMs > 0 && std::chrono::steady_clock::now() >= deadline) return 0;
    // Counted once per call, however many times the loop wakes.
    if (!waited) ++blockedPolls_;
    waited = true;
    // Frame sources make frames ready with time, without a notification: look again soon.
    changed_.wait_for(lock, std::chrono::milliseconds(1));
  }
}

// Takes its number from the same counter as open(), so it can be polled beside devices and is
// released with close(). The empty device name is what marks it.
int FakeV4l2Kernel::openWakeup() {
  std::lock_guard lock(mutex_);
  const int fd = nextFd_++;
  descriptors_[fd] = Descriptor{};
  return fd;
}

// The flag stays set until clearWakeup(), so a wake sent before the poll starts is not lost, and
// several wakes merge into one. Device descriptors get -EBADF.
int FakeV4l2Kernel::wake(int fd) {
  std::lock_guard lock(mutex_);
  auto it = descriptors_.find(fd);
  if (it == descriptors_.end() || !it->second.device.empty()) return -EBADF;
  it->second.woken = true;
  changed_.notify_all();
  return 0;
}

// Clearing cannot make a poll ready, so nobody is notified.
int FakeV4l2Kernel::clearWakeup(int fd) {
  std::lock_guard lock(mutex_);
  auto it = descriptors_.find(fd);
  if (it == descriptors_.end() || !it->second.device.empty()) return -EBADF;
  it->second.woken = false;
  return 0;
}
