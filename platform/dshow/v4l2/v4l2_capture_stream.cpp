// SPDX-License-Identifier: LGPL-2.1-or-later
// SPDX-FileCopyrightText: 2026 The Tarnelo developers
// Starting, reading and stopping a V4L2 stream of memory-mapped buffers.
#include "platform/dshow/v4l2/v4l2_capture_stream.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstdlib>

#include "platform/dshow/dshow_types.h"
#include "platform/dshow/v4l2/v4l2_error.h"

namespace {

// Runs one capture on a V4L2 device through buffers shared with the driver. Start fixes the
// format, maps the buffers and hands them to the driver before streaming begins, then passes the
// finished object to the caller. waitFrame sleeps in poll until the device or the wake-up
// descriptor stirs, lets dequeueNewest pick one buffer, copies its frame out and queues the buffer
// again. Each buffer thus circles between driver and stream, and its memory may be read only while
// it is dequeued. The destructor undoes whatever Start managed to set up, so a half-finished start
// needs no cleanup of its own.
std::string fourCCName(std::uint32_t code) {
  std::string s;
  for (int i = 0; i < 4; ++i) {
    // The first character sits in the lowest byte: 0x56595559 gives 59 55 59 56, "YUYV". The mask
    // drops the top bit, which V4L2 sets in the last byte to mark big-endian variants.
    const char c = char((code >> (8 * i)) & 0x7F);
    s.push_back(c >= 32 ? c : '?');
  }
  return s;
}

// Takes the error number with either sign. The text in `why` opens a bracket that the end of the
// message closes, and a null `error` skips the message but not the result code.
HRESULT fail(const V4l2Node& node, const char* call, int result, std::string* error) {
  if (error) {
    std::string why = std::abs(result) == EBUSY ? "the device is in use by another program ("
                                                : "cannot start capturing (";
    *error = node.describe() + ": " + why + callErrorText(call, result) + ")";
  }
  return hresultFromErrno(result);
}

}  // namespace

// *out is written only once streaming has begun; any earlier return destroys `s`, whose destructor
// releases the buffers made so far. The stream keeps a reference to `node`, which must outlive it.
HRESULT V4l2CaptureStream::Start(const V4l2Node& node, const V4l2StreamRequest& request,
                                 std::unique_ptr<V4l2CaptureStream>* out, std::string* error) {
  std::unique_ptr<V4l2CaptureStream> s(new V4l2CaptureStream(node));

  v4l2_format f{};
  f.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  f.fmt.pix.pixelformat = request.pixelFormat;
  f.fmt.pix.width = request.width;
  f.fmt.pix.height = request.height;
  f.fmt.pix.field = V4L2_FIELD_NONE;
  if (int r = node.ioctl(VIDIOC_S_FMT, &f); r < 0) return fail(node, "VIDIOC_S_FMT", r, error);
  // VIDIOC_S_FMT may succeed with other values than those asked for, such as 1280x720 for
  // 1920x1080. Going on would deliver frames that do not match the sample format agreed on.
  if (f.fmt.pix.pixelformat != request.pixelFormat || f.fmt.pix.width != request.width ||
      f.fmt.pix.height != request.height) {
    if (error)
      *error = node.describe() + ": the device does not take " + fourCCName(request.pixelFormat) +
               " " + std::to_string(request.width) + "x" + std::to_string(request.height) +
               ", it offers " + fourCCName(f.fmt.pix.pixelformat) + " " +
               std::to_string(f.fmt.pix.width) + "x" + std::to_string(f.fmt.pix.height);
    return VFW_E_TYPE_NOT_ACCEPTED;
  }
  s->layout_.layout = describePixelFormat(request.pixelFormat).layout;
  s->layout_.width = f.fmt.pix.width;
  s->layout_.height = f.fmt.pix.height;
  // Row and frame sizes are the driver's answer, not computed from the width, since rows may carry
  // padding.
  s->layout_.bytesPerLine = f.fmt.pix.bytesperline;
  s->layout_.sizeImage = f.fmt.pix.sizeimage;
  if (!frameLayoutInBounds(s->layout_)) {
    // Rows or frames larger than any sample: no frame would ever be copied.
    if (error)
      *error = node.describe() + ": the device's frames are too large (" +
               std::to_string(f.fmt.pix.bytesperline) + " bytes a row, " +
               std::to_string(f.fmt.pix.sizeimage) + " a frame)";
    return VFW_E_TYPE_NOT_ACCEPTED;
  }

  // Comes after VIDIOC_S_FMT because frame intervals belong to a pixel format and size.
  if (request.interval.denominator != 0) {
    v4l2_streamparm parm{};
    parm.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    parm.parm.capture.timeperframe = request.interval;
    // A device that cannot set its rate keeps its own and still delivers frames: not a
    // reason to refuse the run.
    node.ioctl(VIDIOC_S_PARM, &parm);
  }

  v4l2_requestbuffers req{};
  req.count = kV4l2BufferCount;
  req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  req.memory = V4L2_MEMORY_MMAP;
  if (int r = node.ioctl(VIDIOC_REQBUFS, &req); r < 0)
    return fail(node, "VIDIOC_REQBUFS", r, error);
  // The driver may grant another count than asked for, and buffers_ follows the granted one. With
  // none granted there is nothing to stream into, which is reported as lack of memory.
  if (req.count == 0) return fail(node, "VIDIOC_REQBUFS", -ENOMEM, error);
  // From here on the destructor frees what was made.
  s->buffers_.resize(req.count);
  for (std::uint32_t i = 0; i < req.count; ++i) {
    v4l2_buffer b{};
    b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    b.memory = V4L2_MEMORY_MMAP;
    b.index = i;
    if (int r = node.ioctl(VIDIOC_QUERYBUF, &b); r < 0)
      return fail(node, "VIDIOC_QUERYBUF", r, error);
    int mapError = 0;
    void* p = node.kernel->mmap(b.length, PROT_READ | PROT_WRITE, MAP_SHARED, node.fd.get(),
                                off_t(b.m.offset), &mapError);
    if (!p) return fail(node, "mmap", mapError, error);
    // Recorded before queueing, so that the destructor unmaps this buffer even if VIDIOC_QBUF
    // fails. Entries not reached yet keep a null pointer and are skipped there.
    s->buffers_[i] = Buffer{p, b.length};
    if (int r = s->queue(i); r < 0) return fail(node, "VIDIOC_QBUF", r, error);
  }
  int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  if (int r = node.ioctl(VIDIOC_STREAMON, &type); r < 0) {
    // A USB camera's driver claims the bus bandwidth of the format here and answers ENOSPC
    // when other devices on the controller leave too little free.
    if (r == -ENOSPC) {
      if (error)
        *error = node.describe() + ": the camera needs more USB bandwidth than is free (" +
                 callErrorText("VIDIOC_STREAMON", r) + ")";
      return kHresultUsbBandwidth;
    }
    return fail(node, "VIDIOC_STREAMON", r, error);
  }
  s->streaming_ = true;
  *out = std::move(s);
  return S_OK;
}

// The order matters: streaming stops first so that the driver lets go of the buffers, then the
// mappings go, and only then are the buffers freed, as a driver may refuse to free mapped ones.
V4l2CaptureStream::~V4l2CaptureStream() {
  // Every call may fail on a device that has gone; the mappings go all the same.
  if (streaming_) {
    int type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    node_.ioctl(VIDIOC_STREAMOFF, &type);
  }
  for (const Buffer& b : buffers_)
    if (b.data) node_.kernel->munmap(b.data, b.length);
  if (!buffers_.empty()) {
    v4l2_requestbuffers req{};
    req.count = 0;
    req.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    req.memory = V4L2_MEMORY_MMAP;
    node_.ioctl(VIDIOC_REQBUFS, &req);
  }
}

// Hands the buffer to the driver, which may overwrite its memory from then on.
int V4l2CaptureStream::queue(std::uint32_t index) {
  v4l2_buffer b{};
  b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
  b.memory = V4L2_MEMORY_MMAP;
  b.index = index;
  return node_.ioctl(VIDIOC_QBUF, &b);
}

// Example with three finished buffers, 1 being flagged: 0 is kept, 1 is queued again (dropped_ 1),
// 2 replaces 0, which is queued again (superseded_ 1), and 2 is returned. The caller must queue
// the returned buffer, or the driver has one fewer to fill.
int V4l2CaptureStream::dequeueNewest(v4l2_buffer* newest) {
  int found = -1;
  int firstResult = 0;
  // At most one call more than there are buffers, four for three, so a device that refills them
  // quickly cannot hold the loop.
  for (std::size_t n = 0; n <= buffers_.size(); ++n) {
    v4l2_buffer b{};
    b.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    b.memory = V4L2_MEMORY_MMAP;
    const int r = node_.ioctl(VIDIOC_DQBUF, &b);
    if (r < 0) {
      // Only a failure of the very first call is reported; a later one just ends the walk, usually
      // EAGAIN when no finished buffer is left.
      if (n == 0) firstResult = r;
      break;
    }
    if (b.index >= buffers_.size()) continue;  // not ours: nothing to give back
    // The upper bound keeps the copy inside the mapping, the lower one keeps a truncated frame
    // from being read as a whole one.
    const bool usable = !(b.flags & V4L2_BUF_FLAG_ERROR) &&
                        b.bytesused <= buffers_[b.index].length &&
                        b.bytesused >= requiredFrameBytes(layout_);
    if (!usable) {
      ++dropped_;
      queue(b.index);
      continue;
    }
    if (found >= 0) {
      ++superseded_;
      queue(std::uint32_t(found));
    }
    found = int(b.index);
    *newest = b;
  }
  return found >= 0 ? found : (firstResult < 0 ? firstResult : -1);
}

FrameResult V4l2CaptureStream::waitFrame(BYTE* buffer, std::size_t capacity, int wakeFd,
                                         const std::atomic<bool>& interrupted) {
  auto failed = [&](FrameStatus status, HRESULT hr, const std::string& text) {
    return FrameResult{status, 0, -1, hr, node_.describe() + ": " + text};
  };
  for (;;) {
    // Acquire: pairs with the release store of interrupt(), made before the wake-up.
    if (interrupted.load(std::memory_order_acquire)) return FrameResult{};
    // Waits without a timeout, so a silent device is left only through wakeFd.
    pollfd fds[2] = {{node_.fd.get(), POLLIN, 0}, {wakeFd, POLLIN, 0}};
    const int r = node_.kernel->poll(fds, 2, -1);
    if (r == -EINTR) continue;
    if (r < 0) return failed(FrameStatus::kError, hresultFromErrno(r), callErrorText("poll", r));
    if (fds[1].revents || interrupted.load(std::memory_order_acquire)) return FrameResult{};
    const short events = fds[0].revents;
    if (events & POLLNVAL)
      return failed(FrameStatus::kError, E_UNEXPECTED, "poll: invalid descriptor");
    // Errors and hang-ups go on to dequeue as well: a finished frame is still delivered, and
    // otherwise the errno of VIDIOC_DQBUF tells more than the poll flags.
    if (!(events & (POLLIN | POLLERR | POLLHUP))) continue;

    v4l2_buffer b{};
    const int index = dequeueNewest(&b);
    if (index == -1) continue;  // only skipped frames: wait for the next
    if (index < 0) {
      if (index == -ENODEV || index == -ENXIO)
        return failed(FrameStatus::kDeviceLost, hresultFromErrno(index),
                      "the device has gone (" + callErrorText("VIDIOC_DQBUF", index) + ")");
      if (index != -EAGAIN)
        return failed(FrameStatus::kError, hresultFromErrno(index),
                      callErrorText("VIDIOC_DQBUF", index));
      // Nothing to dequeue, yet poll reported a hang-up or error. Looping would make poll return
      // at once, again and again. The hang-up is tested first, so both flags together count as a
      // lost device.
      if (events & POLLHUP)
        return failed(FrameStatus::kDeviceLost, kHresultDeviceNotConnected,
                      "the device has gone (hang-up)");
      if (events & POLLERR)
        return failed(FrameStatus::kError, E_FAIL, "the device reports an error");
      continue;
    }

    // The copy must finish before the buffer is queued again. `b` is a local copy, so its
    // timestamp can still be read afterwards.
    const std::size_t length =
        copyV4l2Frame(layout_, static_cast<const BYTE*>(buffers_[std::size_t(index)].data),
                      b.bytesused, buffer, capacity);
    // A failed hand-back shows at the next poll (a device that has gone hangs up).
    queue(std::uint32_t(index));
    if (length == 0) {
      ++dropped_;
      continue;
    }
    FrameResult result{FrameStatus::kFrame, length, -1};
    result.captureTime = v4l2CaptureTime(b);
    return result;
  }
}

std::int64_t v4l2CaptureTime(const v4l2_buffer& buffer) {
  const bool monotonic =
      (buffer.flags & V4L2_BUF_FLAG_TIMESTAMP_MASK) == V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC;
  // Widened before multiplying, so that a 32-bit tv_sec cannot overflow: 12 s and 345678 us give
  // 12345678.
  const std::int64_t stamp =
      std::int64_t(buffer.timestamp.tv_sec) * 1000000 + std::int64_t(buffer.timestamp.tv_usec);
  // A zero stamp counts as none, even when flagged monotonic.
  return monotonic && stamp > 0 ? stamp : monotonicMicroseconds();
}
